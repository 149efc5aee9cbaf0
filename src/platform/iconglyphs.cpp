#include "iconglyphs.h"

#include "platform/logging.h"

#include <QFontDatabase>
#include <QHash>

namespace {

struct Codepoint
{
    const char *name;
    char32_t code;
};

// Generated at build time from the font package's own map, so a glyph can never
// point at a codepoint the bundled font does not have.
constexpr Codepoint kCodepoints[] = {
#include "materialcodepoints.inc"
};

// System symbol name → Material Icons name. The pictures are chosen to read the
// same as the symbol, not to be pixel twins.
constexpr std::pair<const char *, const char *> kSymbols[] = {
    {"tv", "tv"},
    {"film", "movie"},
    {"rectangle.stack", "video_library"},
    {"arrow.down.circle", "download_for_offline"},
    {"arrow.down.to.line", "download"},
    {"person.crop.circle", "account_circle"},
    {"person", "person"},
    {"person.2", "people"},
    {"play.circle.fill", "play_circle_filled"},
    {"play.circle", "play_circle_outline"},
    {"play.fill", "play_arrow"},
    {"pause.fill", "pause"},
    {"play.rectangle", "smart_display"},
    {"stop.circle.fill", "stop_circle"},
    {"record.circle", "radio_button_checked"},
    {"gobackward", "replay"},
    {"gobackward.15", "fast_rewind"},
    {"goforward.15", "fast_forward"},
    {"star", "star_outline"},
    {"star.fill", "star"},
    {"star.slash", "star_border"},
    {"lock", "lock_outline"},
    {"lock.fill", "lock"},
    {"lock.open", "lock_open"},
    {"qrcode", "qr_code"},
    {"bell", "notifications_none"},
    {"bell.fill", "notifications"},
    {"xmark", "close"},
    {"magnifyingglass", "search"},
    {"chevron.right", "chevron_right"},
    {"chevron.left", "chevron_left"},
    {"checkmark", "check"},
    {"checkmark.circle", "check_circle_outline"},
    {"checkmark.circle.fill", "check_circle"},
    {"circle", "radio_button_unchecked"},
    {"clock", "schedule"},
    {"clock.arrow.circlepath", "history"},
    {"calendar", "calendar_today"},
    {"calendar.badge.clock", "edit_calendar"},
    {"doc.on.doc", "content_copy"},
    {"ellipsis.circle", "more_horiz"},
    {"exclamationmark.circle", "error_outline"},
    {"exclamationmark.triangle", "warning_amber"},
    {"exclamationmark.triangle.fill", "warning"},
    {"eye", "visibility"},
    {"eye.slash", "visibility_off"},
    {"internaldrive", "storage"},
    {"number", "tag"},
    {"textformat.abc", "sort_by_alpha"},
    {"line.3.horizontal.decrease.circle", "filter_list"},
    {"list.bullet.indent", "format_list_bulleted"},
    {"line.3.horizontal", "drag_handle"},
    {"folder", "folder"},
    {"safari", "explore"},
    {"theatermasks", "theater_comedy"},
    {"trash", "delete"},
    {"trash.slash", "delete_forever"},
    {"arrow.clockwise.circle", "refresh"},
    {"arrow.counterclockwise", "restart_alt"},
    {"arrow.up.right.square", "open_in_new"},
    {"antenna.radiowaves.left.and.right.slash", "portable_wifi_off"},
    {"captions.bubble", "closed_caption"},
    {"aspectratio", "aspect_ratio"},
    {"waveform", "graphic_eq"},
    {"gearshape", "settings"},
    {"plus", "add"},
    {"minus", "remove"},
    {"info.circle", "info"},
};

constexpr char32_t kFallback = 0xe8fd; // help_outline

const QHash<QString, char32_t> &codepoints()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        t.reserve(std::size(kCodepoints));
        for (const auto &c : kCodepoints)
            t.insert(QString::fromLatin1(c.name), c.code);
        return t;
    }();
    return table;
}

const QHash<QString, QString> &symbols()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto &[symbol, material] : kSymbols)
            t.insert(QString::fromLatin1(symbol), QString::fromLatin1(material));
        return t;
    }();
    return table;
}

QString fromCode(char32_t code)
{
    return QString::fromUcs4(&code, 1);
}

} // namespace

IconGlyphs::IconGlyphs(QObject *parent)
    : QObject(parent)
{
}

QString IconGlyphs::fontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/qt/qml/Orvanta/Platform/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCWarning(lcApp) << "icon font could not be loaded";
            return QStringLiteral("Material Icons");
        }
        return families.first();
    }();
    return family;
}

QString IconGlyphs::fallbackGlyph()
{
    return fromCode(kFallback);
}

QString IconGlyphs::materialName(const QString &symbolName)
{
    return symbols().value(symbolName);
}

QString IconGlyphs::glyph(const QString &symbolName)
{
    const auto it = codepoints().constFind(materialName(symbolName));
    return it == codepoints().cend() ? QString() : fromCode(*it);
}

bool IconGlyphs::isKnown(const QString &symbolName)
{
    return !glyph(symbolName).isEmpty();
}

QStringList IconGlyphs::knownSymbols()
{
    return symbols().keys();
}
