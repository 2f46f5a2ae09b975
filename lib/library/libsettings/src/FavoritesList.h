/*
 * Implements a cached table of named records once, for any Item that supplies its table name, id
 * column, Read, Fields and Values. Public access comes from derived classes that wrap the
 * protected methods. ReadFromDB fills the vector on first use, and changes go to the database
 * first and reach the vector only when that succeeded. Names are compared exactly, and among equal
 * names the first one in the vector is used.
 */
#pragma once

#include "SettsBase.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <vector>

// The common work of the three favourite records: one application's rows of one table, read
// once, saved and deleted by nick name, looked up by name or id.
template<class Item> class FavoritesList : public SettsBase
{
public:
    void ReadFromDB()
    {
        if (m_loaded || !m_db)
            return;
        // Needed for reloads, since the loop below only appends and would otherwise double the
        // entries.
        m_items.clear();
        SqlWrapBuffer sql;
        sql.format("SELECT * FROM %s WHERE %s=%d", Item::kTable, "IDApp", m_appId);
        if (!m_db->ExecQuery(Item::kTable, static_cast<const char *>(sql))) {
            m_db->FinalizeQuery();
            return;
        }
        while (!m_db->EndOfQuery()) {
            Item item;
            item.Read(*m_db);
            m_items.push_back(item);
            m_db->NextRowQuery();
        }
        m_db->FinalizeQuery();
        m_loaded = true;
    }

protected:
    // Updates the row whose nick name is name, or inserts a new one, and returns the row id or -1.
    // The search uses name while the stored text comes from item.NickName, so passing the old name
    // with a changed item renames the favourite.
    int Save(const std::string &name, Item &item)
    {
        ReadFromDB();
        if (!m_db)
            return -1;
        std::list<std::string> fields = item.Fields();
        std::list<std::string> values = item.Values();
        // IDApp goes to the front of both lists, which keeps columns and values aligned.
        fields.push_front("IDApp");
        values.push_front(IntToStr(m_appId));
        if (Item *cached = FindByName(name)) {
            SqlWrapBuffer condition;
            condition.format("%s=%d", Item::kIdColumn, cached->Id());
            if (!m_db->UpdateTable(Item::kTable, fields, values,
                                   static_cast<const char *>(condition)))
                return -1;
            // The id is saved before the assignment, since item may still carry -1; copying it
            // over would cut the entry off from its row.
            const int id = cached->Id();
            *cached = item;
            cached->SetId(id);
            return id;
        }
        if (!m_db->InsertIntoTable(Item::kTable, fields, values))
            return -1;
        // Sets the id in the caller's item as well, before the copy goes into the cache.
        item.SetId(m_db->LastRowId());
        m_items.push_back(item);
        return item.Id();
    }

    bool Delete(const std::string &name)
    {
        ReadFromDB();
        for (auto it = m_items.begin(); m_db && it != m_items.end(); ++it) {
            if (it->NickName != name)
                continue;
            SqlWrapBuffer sql;
            sql.format("DELETE FROM %s WHERE %s=%d", Item::kTable, Item::kIdColumn, it->Id());
            if (!m_db->ExecDML(sql))
                return false;
            // erase invalidates the iterator, so the method has to return here instead of going on
            // with the loop.
            m_items.erase(it);
            return true;
        }
        return false;
    }

    // Deletes this application's rows of a table whose column names the id, then reloads.
    bool DeleteDependent(const char *column, int id)
    {
        if (!m_db)
            return false;
        SqlWrapBuffer sql;
        sql.format("DELETE FROM %s WHERE %s=%d AND %s=%d", Item::kTable, "IDApp", m_appId, column,
                   id);
        if (!m_db->ExecDML(sql))
            return false;
        // The rows were removed by condition, not one by one, so the cache is rebuilt from the
        // table.
        m_loaded = false;
        ReadFromDB();
        return true;
    }

    std::vector<Item> All()
    {
        ReadFromDB();
        return m_items;
    }

    template<class Match> Item First(Match match)
    {
        ReadFromDB();
        for (const Item &item : m_items) {
            if (match(item))
                return item;
        }
        // No match gives a default record whose Id() is -1; callers test that instead of a null
        // pointer.
        return Item();
    }

    Item ByName(const std::string &name)
    {
        return First([&](const Item &item) { return item.NickName == name; });
    }
    Item ById(int id)
    {
        return First([&](const Item &item) { return item.Id() == id; });
    }
    int Count()
    {
        ReadFromDB();
        return static_cast<int>(m_items.size());
    }
    bool Exists(const std::string &name)
    {
        ReadFromDB();
        return FindByName(name) != nullptr;
    }

private:
    // Does not load by itself, so callers run ReadFromDB first. The pointer goes into the vector
    // and is valid only until the vector next grows, shrinks or reloads.
    Item *FindByName(const std::string &name)
    {
        for (Item &item : m_items) {
            if (item.NickName == name)
                return &item;
        }
        return nullptr;
    }

    bool m_loaded = false;
    std::vector<Item> m_items;
};
