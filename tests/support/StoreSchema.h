/*
 * Reads a SQLite store file read-only and turns its schema and contents into plain string lists
 * that tests can compare. `of` records each sqlite_master entry plus the page size, `rowsOf` lists
 * every row of every table with typed values, and `withoutLookupIndexes` filters an `of` result.
 * Each static function opens and closes its own connection, so they can be called in any order. A
 * file that cannot be opened gives empty lists and a page size of 0 instead of an error.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

// What a store file is made of, read with SQLite alone: each table and index as "name: SQL" in
// name order (SQLite's own indexes, which have no SQL, by name alone), and the page size.
struct StoreSchema
{
    // Ordering by name makes two stores with the same objects compare equal, whatever order they
    // were created in.
    QStringList objects;
    int pageSize = 0;

    static StoreSchema of(const QString& path)
    {
        StoreSchema schema;
        sqlite3* db = nullptr;
        // SQLite can hand back a handle even when opening fails, so the close at the end runs
        // either way.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(
                    db, "SELECT name, coalesce(sql, '') FROM sqlite_master ORDER BY name", -1, &statement, nullptr)
                == SQLITE_OK) {
                // coalesce turns the NULL sql of SQLite's automatic indexes into '', so those
                // entries end in ": " with nothing after it.
                while (sqlite3_step(statement) == SQLITE_ROW)
                    schema.objects.append(text(statement, 0) + QStringLiteral(": ") + text(statement, 1));
            }
            sqlite3_finalize(statement);
            if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                schema.pageSize = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return schema;
    }

    // Every row of every table, tables by name and rows in key order, each value with its
    // SQLite type: "table: column=type:value, ...".
    static QStringList rowsOf(const QString& path)
    {
        QStringList rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            QStringList tables;
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                    &statement, nullptr)
                == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW)
                    tables.append(text(statement, 0));
            }
            sqlite3_finalize(statement);
            for (const QString& table : std::as_const(tables)) {
                // Quoting the name lets names that are keywords or hold spaces still parse, and
                // ordering by rowid keeps row order the same across runs.
                const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8();
                if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
                    while (sqlite3_step(statement) == SQLITE_ROW) {
                        QStringList values;
                        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                            const int type = sqlite3_column_type(statement, i);
                            // Blobs print as lowercase hex, so bytes 0x01 0xAB read "01ab", since
                            // they need not be valid UTF-8.
                            const QString value = type == SQLITE_BLOB
                                ? QString::fromLatin1(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                    sqlite3_column_bytes(statement, i))
                                                          .toHex())
                                : text(statement, i);
                            // A value reads like "id=integer:3". A NULL reads "name=null:",
                            // because its text comes back null and converts to an empty string.
                            values.append(QStringLiteral("%1=%2:%3")
                                              .arg(QString::fromUtf8(sqlite3_column_name(statement, i)),
                                                  QString::fromLatin1(typeNames[type]), value));
                        }
                        rows.append(table + QStringLiteral(": ") + values.join(QStringLiteral(", ")));
                    }
                }
                sqlite3_finalize(statement);
            }
        }
        sqlite3_close(db);
        return rows;
    }

    // The objects but the indexes of ours, which only speed up finding rows.
    QStringList withoutLookupIndexes() const
    {
        QStringList kept;
        // SQLite's automatic indexes have no SQL and are kept. A "CREATE UNIQUE INDEX" entry does
        // not match either and is also kept.
        for (const QString& object : objects)
            if (!object.contains(QLatin1String(": CREATE INDEX")))
                kept.append(object);
        return kept;
    }

private:
    // By SQLite's type codes.
    static constexpr const char* typeNames[] = {"", "integer", "real", "text", "blob", "null"};

    static QString text(sqlite3_stmt* statement, int column)
    {
        // Integers and reals come back in SQLite's own text form, so 2.5 reads "2.5".
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    }
};
