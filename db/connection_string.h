#pragma once
// The connection strings the suite's settings may hold, and how each form is
// turned into the parameters of a Qt SQL connection:
//
//   Provider=SQLite;Data Source=PATH          (or just PATH ending in .sqlite, .sqlite3, .db)
//   Provider=PostgreSQL;Host=H;Port=P;Database=D;UID=U;PWD=W
//   postgresql://USER:PASSWORD@HOST:PORT/DATABASE?sslmode=require   (also postgres://)
//   Driver={...};...  or  DSN=...;...          (ODBC, passed to the driver as it stands)
//
// Keywords are matched without regard to case; a value may be quoted with
// double or single quotes when it holds a ";".
#include <string>

#include <QString>

namespace crv::db {

enum class Dialect { SQLite, PostgreSQL, ODBC };

// Everything needed to open one connection. `original` is the string as
// configured; `options` goes to QSqlDatabase::setConnectOptions.
struct ConnectionParams {
    Dialect dialect = Dialect::SQLite;
    QString driverName;  // QSQLITE, QPSQL or QODBC
    QString databaseName;
    QString host;
    QString user;
    QString password;
    int port = -1;
    QString options;
    QString original;
};

// Reads a connection string of one of the forms above. Throws DbError for an
// empty string, an unknown provider or a form it cannot read.
ConnectionParams parseConnString(const std::string& connString);

// The connection string for an SQLite file at `path`, in the keyword form
// (the path quoted when it holds a ";").
std::string sqliteConnString(const std::string& path);

// What the window caption shows of a connection string: the text cut before
// any password (at a "PWD" or "PASS..." keyword, keeping its first two
// letters, or before the password of a URI), at most 80 characters.
std::string captionText(const std::string& connString);

// The value of a keyword of an ODBC string ("Database=..."), the first of
// `pattern`'s names (a regular expression, "database|dbq") found; empty
// when none is there (a DSN).
QString valoreOdbc(const QString& connString, const QString& pattern);

}  // namespace crv::db
