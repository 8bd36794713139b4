// Connection string forms and the caption text that must never show a password.
#include <gtest/gtest.h>

#include "db/connection_defaults.h"
#include "db/connection_string.h"
#include "db/db_error.h"

namespace crv::db {
namespace {

TEST(ParseConnString, SqliteKeywordFormAndBarePath)
{
    const auto keyword = parseConnString("provider=SQLite; DATA SOURCE = /srv/vex32/dati/vex.sqlite ;");
    EXPECT_EQ(keyword.dialect, Dialect::SQLite);
    EXPECT_EQ(keyword.driverName, "QSQLITE");
    EXPECT_EQ(keyword.databaseName, "/srv/vex32/dati/vex.sqlite");

    const auto bare = parseConnString("  /srv/archivio/pratiche.DB ");
    EXPECT_EQ(bare.dialect, Dialect::SQLite);
    EXPECT_EQ(bare.databaseName, "/srv/archivio/pratiche.DB");

    const auto quoted = parseConnString(R"(Provider=SQLite;Data Source="/tmp/a;b ""c"".sqlite";Persist Security Info=False)");
    EXPECT_EQ(quoted.databaseName, R"(/tmp/a;b "c".sqlite)");
    EXPECT_EQ(parseConnString(sqliteConnString("/tmp/x;\"y\".sqlite")).databaseName, "/tmp/x;\"y\".sqlite");
}

TEST(ParseConnString, PostgresKeywordFormWithEveryAlias)
{
    const auto connSpec = parseConnString(
        "Provider=PostgreSQL;Host=db.studio.local;Port=5433;Database=vex32;UID=operatore;PWD=s3gr=eto");
    EXPECT_EQ(connSpec.dialect, Dialect::PostgreSQL);
    EXPECT_EQ(connSpec.driverName, "QPSQL");
    EXPECT_EQ(connSpec.host, "db.studio.local");
    EXPECT_EQ(connSpec.port, 5433);
    EXPECT_EQ(connSpec.databaseName, "vex32");
    EXPECT_EQ(connSpec.user, "operatore");
    EXPECT_EQ(connSpec.password, "s3gr=eto");
    EXPECT_TRUE(connSpec.options.isEmpty());

    const auto aliases = parseConnString(
        "provider=postgres;SERVER=h;User ID=u;Password='p;w''d';sslmode=require;Application Name=crv xml");
    EXPECT_EQ(aliases.host, "h");
    EXPECT_EQ(aliases.user, "u");
    EXPECT_EQ(aliases.password, "p;w'd");
    EXPECT_EQ(aliases.port, -1);
    EXPECT_EQ(aliases.options, "sslmode=require;application_name='crv xml'");

    EXPECT_EQ(parseConnString("Host=h;Username=x").user, "x");
    EXPECT_THROW(parseConnString("Provider=PostgreSQL;Host=h;Port=54x"), DbError);
}

TEST(ParseConnString, PostgresUri)
{
    const auto connSpec = parseConnString(
        "postgresql://op%40studio:p%3Aw%2Fd@10.0.0.5:6543/vex%2032?sslmode=verify-full&options=-csearch_path%3Dvex");
    EXPECT_EQ(connSpec.dialect, Dialect::PostgreSQL);
    EXPECT_EQ(connSpec.user, "op@studio");
    EXPECT_EQ(connSpec.password, "p:w/d");
    EXPECT_EQ(connSpec.host, "10.0.0.5");
    EXPECT_EQ(connSpec.port, 6543);
    EXPECT_EQ(connSpec.databaseName, "vex 32");
    EXPECT_EQ(connSpec.options, "sslmode=verify-full;options=-csearch_path=vex");

    const auto shortScheme = parseConnString("POSTGRES://postgres@127.0.0.1/crv");
    EXPECT_EQ(shortScheme.user, "postgres");
    EXPECT_TRUE(shortScheme.password.isEmpty());
    EXPECT_EQ(shortScheme.databaseName, "crv");
}

TEST(ParseConnString, OdbcIsPassedAsItStands)
{
    const std::string text = "Driver={Microsoft Access Driver (*.mdb)};DBQ=Z:\\work\\vex32\\dati\\vex.mdb;PWD=x;y";
    const auto connSpec = parseConnString(text);
    EXPECT_EQ(connSpec.dialect, Dialect::ODBC);
    EXPECT_EQ(connSpec.driverName, "QODBC");
    EXPECT_EQ(connSpec.databaseName.toStdString(), text);
    EXPECT_EQ(parseConnString("dsn=Vex32;Uid=a").dialect, Dialect::ODBC);
}

TEST(ParseConnString, RefusesWhatItCannotOpen)
{
    EXPECT_THROW(parseConnString(""), DbError);
    EXPECT_THROW(parseConnString("   "), DbError);
    EXPECT_THROW(parseConnString("vex32"), DbError);
    EXPECT_THROW(parseConnString("Provider=SQLite;Persist Security Info=False"), DbError);
    EXPECT_THROW(parseConnString("Data Source=vex;Provider=SQLite;garbage"), DbError);
    try {
        parseConnString(
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Z:\\WORK\\vex32\\dati\\vex.mdb;Persist Security Info=False");
        FAIL() << "the Jet provider was accepted";
    } catch (const DbError& error) {
        EXPECT_EQ(error.context(), "Provider non supportato");
        EXPECT_EQ(error.driverText(), "Microsoft.Jet.OLEDB.4.0");
    }
}

TEST(CaptionText, CutsAtThePasswordKeywordWhateverItsCase)
{
    EXPECT_EQ(captionText("Provider=PostgreSQL;Host=h;UID=u;PWD=segreto"), "Provider=PostgreSQL;Host=h;UID=u;PW");
    EXPECT_EQ(captionText("Provider=PostgreSQL;Host=h;pwd=segreto;UID=u"), "Provider=PostgreSQL;Host=h;pw");
    EXPECT_EQ(captionText("Host=h;Password=segreto"), "Host=h;Pa");
    EXPECT_EQ(captionText("Host=h;PASSWORD = segreto;PWD=altro"), "Host=h;PA");
}

TEST(CaptionText, CutsBeforeTheUriPassword)
{
    EXPECT_EQ(captionText("postgresql://operatore:segreto@db.local:5432/vex32"), "postgresql://operatore:");
    EXPECT_EQ(captionText("postgresql://op:s@gr:eto@db/vex32"), "postgresql://op:");
    EXPECT_EQ(captionText("postgresql://operatore@db.local:5432/vex32?sslmode=require"),
              "postgresql://operatore@db.local:5432/vex32?sslmode=require");
    EXPECT_EQ(captionText("postgres://u@h/d?password=segreto"), "postgres://u@h/d?pa");
}

TEST(CaptionText, WithoutPasswordKeepsAtMost80Characters)
{
    EXPECT_EQ(captionText("Provider=SQLite;Data Source=/srv/vex.sqlite"), "Provider=SQLite;Data Source=/srv/vex.sqlite");
    const std::string longPath = "Provider=SQLite;Data Source=/srv/" + std::string(100, 'x') + "/vex.sqlite";
    EXPECT_EQ(captionText(longPath), longPath.substr(0, 80));
    // The keyword beyond the 80th character: the first 80 characters, no password.
    const std::string longPg = "Provider=PostgreSQL;Host=" + std::string(70, 'h') + ";PWD=segreto";
    EXPECT_EQ(captionText(longPg), longPg.substr(0, 80));
    // Characters, not bytes: accented letters are not split.
    const std::string accented = "Data Source=/srv/" + std::string(55, 'a') + "àèìòù€€€€.sqlite";
    const QString caption = QString::fromStdString(captionText(accented));
    EXPECT_EQ(caption.size(), 80);
    EXPECT_TRUE(caption.endsWith(QStringLiteral("àèìòù€€€")));
}

TEST(CaptionText, NeverShowsThePassword)
{
    for (const std::string text : {
             "Provider=PostgreSQL;Host=h;UID=u;PWD=segreto", "Host=h;User=u;Password=segreto",
             "postgresql://u:segreto@h/d", "postgresql://u:segreto@h:5/d?x=1",
             "Driver={PostgreSQL Unicode};Server=h;Uid=u;Pwd=segreto",
             "Provider=PostgreSQL;Host=h;Port=5432;Database=vex;User ID=operatore;Password=segreto;sslmode=require"}) {
        const std::string caption = captionText(text);
        EXPECT_EQ(caption.find("segreto"), std::string::npos) << text;
        EXPECT_EQ(caption.find("egr"), std::string::npos) << text;
        EXPECT_LE(caption.size(), 80u);
        EXPECT_EQ(text.rfind(caption, 0), 0u) << "the caption is a prefix of the string";
    }
}

TEST(ConnectionDefaults, AddedWhereTheStringSetsNone)
{
    struct Case {
        std::string connString;
        const char* options;       // Qt's connect options after the defaults
        const char* databaseName;  // the ODBC string as the driver gets it
    };
    const Case cases[] = {
        {"/srv/a.sqlite", "QSQLITE_BUSY_TIMEOUT=30000", "/srv/a.sqlite"},
        {"postgresql://u@h/d", "connect_timeout=10;keepalives_idle=30;keepalives_interval=10;keepalives_count=3", "d"},
        {"postgresql://u@h/d?connect_timeout=3&keepalives_idle=5",
         "connect_timeout=3;keepalives_idle=5;keepalives_interval=10;keepalives_count=3", "d"},
        {"Host=h;Database=d;keepalives=0", "keepalives=0;connect_timeout=10", "d"},
        {"Driver={PostgreSQL Unicode};Server=h;Database=d", "SQL_ATTR_LOGIN_TIMEOUT=10",
         "Driver={PostgreSQL Unicode};Server=h;Database=d;KeepaliveTime=30;KeepaliveInterval=10;CommLog=0"},
        {"Driver={PostgreSQL ANSI};Server=h;keepalivetime=5;Pqopt={connect_timeout=2};", "",
         "Driver={PostgreSQL ANSI};Server=h;keepalivetime=5;Pqopt={connect_timeout=2};KeepaliveInterval=10;CommLog=0"},
        {"Driver={PostgreSQL Unicode};Server=h;commlog=1", "SQL_ATTR_LOGIN_TIMEOUT=10",
         "Driver={PostgreSQL Unicode};Server=h;commlog=1;KeepaliveTime=30;KeepaliveInterval=10"},
        {"Driver={SQLite3};Database=/srv/a.sqlite", "SQL_ATTR_LOGIN_TIMEOUT=10", "Driver={SQLite3};Database=/srv/a.sqlite"},
        {"DSN=vex32;Uid=u", "SQL_ATTR_LOGIN_TIMEOUT=10", "DSN=vex32;Uid=u"},
    };
    for (const Case& c : cases) {
        const ConnectionParams limited = withConnectionDefaults(parseConnString(c.connString));
        EXPECT_EQ(limited.options.toStdString(), c.options) << c.connString;
        EXPECT_EQ(limited.databaseName.toStdString(), c.databaseName) << c.connString;
    }
}

}  // namespace
}  // namespace crv::db
