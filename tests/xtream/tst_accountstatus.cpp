#include "xtream/accountstatus.h"

#include <QTest>

using OptText = std::optional<QString>;
Q_DECLARE_METATYPE(OptText)

/// What the app makes of an accepted account: may it be used, until when, and are all its
/// connections taken. The texts are what the login screen, the probe and the players show.
class TestAccountStatus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void states_data()
    {
        QTest::addColumn<OptText>("status");
        QTest::addColumn<OptText>("expDate");
        QTest::addColumn<QString>("refusal"); // empty: usable
        // 2026-11-03 12:00 UTC: the same calendar day in every time zone.
        const OptText nov3(QStringLiteral("1793707200"));
        QTest::newRow("active") << OptText("Active") << nov3 << QString();
        QTest::newRow("any letter case, blanks") << OptText(" active ") << nov3 << QString();
        QTest::newRow("no status") << OptText() << OptText() << QString();
        QTest::newRow("expired with its date") << OptText("Expired") << nov3 << "Das Abo ist abgelaufen (seit 03.11.2026).";
        QTest::newRow("expired without a date") << OptText("EXPIRED") << OptText("") << "Das Abo ist abgelaufen.";
        QTest::newRow("banned") << OptText("Banned") << nov3 << "Der Zugang ist gesperrt.";
        QTest::newRow("disabled") << OptText("Disabled") << nov3 << "Der Zugang ist deaktiviert.";
        QTest::newRow("unknown") << OptText("Pending") << nov3 << "Der Zugang ist nicht aktiv (Status beim Anbieter: „Pending“).";
    }
    void states()
    {
        QFETCH(OptText, status);
        QFETCH(OptText, expDate);
        QFETCH(QString, refusal);
        LoginInfo::UserInfo info;
        info.status = status;
        info.exp_date = expDate;
        QCOMPARE(AccountStatus(info).refusalText().value_or(QString()), refusal);
    }

    void expiry_data()
    {
        QTest::addColumn<OptText>("expDate");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent (null)") << OptText() << "unbegrenzt";
        QTest::newRow("empty") << OptText("") << "unbegrenzt";
        QTest::newRow("zero") << OptText("0") << "unbegrenzt";
        QTest::newRow("a date") << OptText("1793707200") << "03.11.2026, ";
        QTest::newRow("text that is no date") << OptText("bald") << "bald";
    }
    void expiry()
    {
        QFETCH(OptText, expDate);
        QFETCH(QString, text);
        LoginInfo::UserInfo info;
        info.exp_date = expDate;
        const QString shown = AccountStatus(info).expiryText();
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
    }

    void connectionLimit_data()
    {
        QTest::addColumn<OptText>("active");
        QTest::addColumn<OptText>("max");
        QTest::addColumn<bool>("reached");
        QTest::newRow("all in use") << OptText("2") << OptText("2") << true;
        QTest::newRow("more than allowed") << OptText("3") << OptText(" 2") << true;
        QTest::newRow("one free") << OptText("1") << OptText("2") << false;
        QTest::newRow("0 means no limit") << OptText("5") << OptText("0") << false;
        QTest::newRow("not told") << OptText() << OptText("1") << false;
    }
    void connectionLimit()
    {
        QFETCH(OptText, active);
        QFETCH(OptText, max);
        QFETCH(bool, reached);
        LoginInfo::UserInfo info;
        info.active_cons = active;
        info.max_connections = max;
        QCOMPARE(AccountStatus(info).connectionLimitReached(), reached);
    }
};

QTEST_GUILESS_MAIN(TestAccountStatus)
#include "tst_accountstatus.moc"
