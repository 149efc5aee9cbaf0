#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

/// Turns the system symbol names the screens use ("play.circle.fill", "tv", …)
/// into glyphs of the bundled Material Icons font.
class IconGlyphs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Family name of the bundled icon font; loads the font on first use.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    /// The glyph drawn for names that have no match: a question mark in a circle.
    Q_PROPERTY(QString fallbackGlyph READ fallbackGlyph CONSTANT)

public:
    explicit IconGlyphs(QObject *parent = nullptr);

    static QString fontFamily();
    static QString fallbackGlyph();

    /// The glyph for a system symbol name, or an empty string when unknown.
    Q_INVOKABLE static QString glyph(const QString &symbolName);
    /// Whether a system symbol name has its own glyph.
    Q_INVOKABLE static bool isKnown(const QString &symbolName);
    /// The Material Icons name a symbol maps to (empty when unknown); for tests.
    static QString materialName(const QString &symbolName);
    /// Every system symbol name with a glyph.
    static QStringList knownSymbols();
};
