#pragma once

#include <string>

// One recently used project file: the name shown to the user, its full path and its row id.
class RecentProject
{
public:
    RecentProject() = default;
    RecentProject(const std::string &name, const std::string &path, int id = -1);

    // Sets the two texts; the id stays.
    void Set(const std::string &name, const std::string &path);

    const std::string &GetName() const { return m_name; }
    const std::string &GetPath() const { return m_path; }
    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }

private:
    std::string m_name;
    std::string m_path;
    // IDProject of the row; -1 while not saved.
    int m_id = -1;
};
