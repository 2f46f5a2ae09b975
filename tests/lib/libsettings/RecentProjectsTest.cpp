/*
 * Runs RecentProjects on a copy of the seed database and checks both the list it returns and the
 * rows in TRecentProjects. The object works for application 2, while a row of application 8 shares
 * the table, so ids are given out over both but reads and deletes stay with application 2. The
 * steps of the first test build on each other, because each expected id depends on the rows left
 * by the calls before.
 */
#include "RecentProjects.h"
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using RecordsTest::SeedDatabase;

namespace {

std::string listed(RecentProjects &projects)
{
    std::string text;
    for (const RecentProject &p : projects.GetRecentProjects())
        text += std::to_string(p.GetId()) + ":" + p.GetName() + ":" + p.GetPath() + " ";
    return text;
}

RecentProject entry(const std::string &name, const std::string &path)
{
    RecentProject project;
    project.Set(name, path);
    return project;
}

} // namespace

TEST(RecentProjects, SavesByPathDeletesByIdAndKeepsAscendingIds)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TRecentProjects (IDProject, IDApp, ProjectName, ProjectPath) VALUES "
             "(3, 8, 'other.pwt', '/o/other.pwt');");
    ASSERT_TRUE(seed.open());
    RecentProjects projects;
    projects.OpenDB(&seed.db, 2);
    EXPECT_EQ(projects.GetRecentProjectsCount(), 0);
    EXPECT_FALSE(projects.DeleteOldest());

    RecentProject a = entry("a.pwt", "/p/a.pwt");
    RecentProject b = entry("b.pwt", "/p/b.pwt");
    RecentProject upper = entry("A.pwt", "/p/A.pwt");
    // The new id is one above the highest in the whole table: row 3 belongs to application 8, so
    // the first save gets 4. The save also writes the id into the object passed in.
    EXPECT_EQ(projects.SaveRecentProject(a), 4);
    EXPECT_EQ(projects.SaveRecentProject(b), 5);
    EXPECT_EQ(projects.SaveRecentProject(upper), 6); // letter case makes another path
    EXPECT_EQ(a.GetId(), 4);

    // The same path updates the row and keeps its place.
    RecentProject renamed = entry("it's renamed.pwt", "/p/a.pwt");
    EXPECT_EQ(projects.SaveRecentProject(renamed), 4);
    EXPECT_EQ(listed(projects), "4:it's renamed.pwt:/p/a.pwt 5:b.pwt:/p/b.pwt 6:A.pwt:/p/A.pwt ");

    EXPECT_FALSE(projects.DeleteRecentProject(3)); // another application's row
    EXPECT_FALSE(projects.DeleteRecentProject(99));
    EXPECT_EQ(projects.GetRecentProjectById(99).GetId(), -1);
    EXPECT_EQ(projects.GetRecentProjectById(5).GetName(), "b.pwt");
    // The oldest entry is the one with the lowest id, here 4, even though its name was updated
    // last.
    EXPECT_TRUE(projects.DeleteOldest());
    EXPECT_TRUE(projects.DeleteRecentProject(6));
    EXPECT_EQ(listed(projects), "5:b.pwt:/p/b.pwt ");
    EXPECT_EQ(seed.sql("SELECT group_concat(IDProject || ProjectName) FROM TRecentProjects"),
              "3other.pwt,5b.pwt");

    // A new object reads the rows in id order (the highest id was deleted, so it is reused).
    RecentProject c = entry("c.pwt", "/p/c.pwt");
    projects.SaveRecentProject(c);
    RecentProjects again;
    again.OpenDB(&seed.db, 2);
    EXPECT_EQ(listed(again), "5:b.pwt:/p/b.pwt 6:c.pwt:/p/c.pwt ");
    EXPECT_EQ(seed.db.log, "");
}

TEST(RecentProjects, UnreadableTableFailsSaves)
{
    SeedDatabase seed;
    seed.sql("DROP TABLE TRecentProjects;");
    ASSERT_TRUE(seed.open());
    RecentProjects projects;
    projects.OpenDB(&seed.db, 2);
    RecentProject a = entry("a.pwt", "/p/a.pwt");
    // Without the table the save returns -1, and the object keeps the id -1 that marks it as not
    // stored.
    EXPECT_EQ(projects.SaveRecentProject(a), -1);
    EXPECT_EQ(a.GetId(), -1);
    EXPECT_TRUE(projects.GetRecentProjects().empty());
}
