#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

// What a store file is made of, read with SQLite alone: each table and index as "name: SQL" in
// name order (SQLite's own indexes, which have no SQL, by name alone), and the page size.
struct StoreSchema
{
    QStringList objects;
    int pageSize = 0;

    static StoreSchema of(const QString& path)
    {
        StoreSchema schema;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(
                    db, "SELECT name, coalesce(sql, '') FROM sqlite_master ORDER BY name", -1, &statement, nullptr)
                == SQLITE_OK) {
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

    // The objects but the indexes of ours, which only speed up finding rows.
    QStringList withoutLookupIndexes() const
    {
        QStringList kept;
        for (const QString& object : objects)
            if (!object.contains(QLatin1String(": CREATE INDEX")))
                kept.append(object);
        return kept;
    }

private:
    static QString text(sqlite3_stmt* statement, int column)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    }
};
