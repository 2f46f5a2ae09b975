/*
 * Checks the table models for profiles and mailing lists against the real controllers. Records are
 * stored by messages sent through the dispatcher, the controller's answer becomes the document a
 * model is built from, and later edits are read back from the controller. A model therefore has
 * two sides to keep in step: its own copy, which filter, sort and ticks work on, and the stored
 * record. Rows are numbered after filtering and sorting, so the tests narrow the filter or sort
 * before they address a row.
 */
#include "../Controllers/DialogTestSupport.h"
#include "../Controllers/RecipientsTestSupport.h"

#include "CustomMessageBox.h"
#include "ListsModel.h"

#include "ProfilesModel.h"
#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace RecipientsTest;

namespace {

// Starts from the default profile data, so a record has the other fields the controller expects
// and a test names just the ones it cares about.
Json::Value profile(int id, const std::string &name, const std::string &email,
                    const std::string &app1 = "")
{
    Json::Value p = ProfilesController::getDefaultProfileData();
    p["id"] = id;
    p["name"] = name;
    p["email"] = email;
    p["app1"] = app1;
    return p;
}

struct RecipientModelsTest : ::testing::Test
{
    void SetUp() override { clearDataFolder(); }

    // Stores the profiles through the controller; the document the model is built from.
    std::string storeProfiles(const std::vector<Json::Value> &records)
    {
        // Profile 1 is removed first, so that the document holds the given records and nothing
        // else; the next id given out is then 2.
        n.ask(ProfilesController::RemoveProfileMessage, "{\"id\":1}");
        for (Json::Value record : records) {
            // Without an id the controller stores the record as a new profile and picks the id
            // itself. The loop variable is a copy, so the caller's records keep theirs.
            record.removeMember("id");
            n.askJson(ProfilesController::SetProfileMessage, record);
        }
        return n.ask(ProfilesController::GetProfilesMessage);
    }
    // Reads the displayed text from top to bottom in the present row order, so the result reflects
    // both filter and sort.
    std::vector<std::string> column(QAbstractItemModel &model, int c)
    {
        std::vector<std::string> values;
        for (int r = 0; r < model.rowCount(); ++r)
            values.push_back(
                    model.data(model.index(r, c), Qt::DisplayRole).toString().toStdString());
        return values;
    }

    // Must stay above recipients, which is built from it: members are constructed in the order of
    // declaration and destroyed in reverse.
    Neighbours n;
    Recipients recipients {n};
};

TEST_F(RecipientModelsTest, ProfilesFilterSortAndTicks)
{
    const std::string document =
            storeProfiles({profile(0, "beta", "b@x.com"), profile(0, "Alpha", "a@x.com", "Gmail"),
                           profile(0, "alpha", "c@x.com"), profile(0, "Ünal", "d@x.com")});
    ProfilesModel model(document, &n.dispatcher, nullptr, "");
    ASSERT_EQ(model.columnCount(), 5); // [2,4,6,5] plus the check column
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "First name");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Email address");
    EXPECT_EQ(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "");
    // Column 0 is the check column and has no header code. Columns 1 to 4 stand for the four
    // headers, and 5 is past the end, so both ends give -1.
    EXPECT_EQ(model.getHeaderColumn(0), -1);
    EXPECT_EQ(model.getHeaderColumn(4), ProfileTitle);
    EXPECT_EQ(model.getHeaderColumn(5), -1);

    // "gmail" is found in the app1 field of one profile, and "ALPHA" matches both spellings of the
    // name. "3" finds nothing, as ids are not searched. Letter case is ignored for ASCII letters
    // but not for the umlaut, so "ünal" misses "Ünal". An empty filter shows the four rows.
    const std::pair<const char *, int> filters[] = {{"gmail", 1}, {"ALPHA", 2}, {"3", 0},
                                                    {"ünal", 0},  {"Ünal", 1},  {"", 4}};
    for (const auto &f : filters) {
        model.setFilter(f.first);
        EXPECT_EQ(model.rowCount(), f.second) << f.first;
    }
    model.sort(1, Qt::AscendingOrder);
    auto names = column(model, 1);
    EXPECT_EQ(names[2], "beta");
    EXPECT_EQ(names[3], "Ünal");
    // "Alpha" and "alpha" compare as equal, so either may come first and the check is made in
    // lower case.
    EXPECT_EQ(QString::fromStdString(names[0]).toLower(), "alpha");
    model.sort(1, Qt::DescendingOrder);
    names = column(model, 1);
    EXPECT_EQ(names[1], "beta");

    // A tick made under a filter survives the filter's end and a sort.
    model.setFilter("beta");
    // Row 0 is "beta" while the filter is set; after the filter is cleared and the rows are
    // sorted, the same profile is row 2.
    ASSERT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    model.setFilter("");
    model.sort(1, Qt::AscendingOrder);
    ASSERT_EQ(model.getCheckedIds().size(), 1u);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    // With one of four rows ticked this ticks the rest; called again with four ticked, it clears
    // them.
    model.checkAllItems();
    EXPECT_EQ(model.getCheckedIds().size(), 4u);
    model.checkAllItems();
    EXPECT_TRUE(model.getCheckedIds().empty());
    EXPECT_FALSE(model.insertRows(0, 1, QModelIndex()));
    EXPECT_EQ(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable, Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(RecipientModelsTest, ProfileEditsAreCheckedAndStored)
{
    const std::string document = storeProfiles({profile(0, "Ann", "ann@x.com")});
    ProfilesModel model(document, &n.dispatcher, nullptr, "");
    const QModelIndex email = model.index(0, 2);
    struct Case
    {
        const char *text;
        bool accepted;
    };
    // A single address without surrounding blanks is required; the empty text, a list of two and a
    // leading space are refused like plain nonsense.
    const Case cases[] = {{"", false},
                          {"a@x.com, b@y.com", false},
                          {" ann@x.com", false},
                          {"not an address", false},
                          {"Ann.New@X.com", true}};
    for (const Case &c : cases) {
        bool boxShown = false;
        // The handler has to be set up before setData(), which does not return until the modal box
        // is closed. For the accepted text none is set up, as no box is expected.
        if (!c.accepted)
            whenModal([&](QWidget *w) {
                auto *box = qobject_cast<CustomMessageBox *>(w);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->windowTitle(), "Email address invalid");
                EXPECT_EQ(box->text(), "Unable to save the profile.");
                EXPECT_EQ(box->informativeText(), "Please enter a valid email address.");
                boxShown = true;
                box->button(QMessageBox::Ok)->click();
            });
        EXPECT_EQ(model.setData(email, c.text, Qt::EditRole), c.accepted) << c.text;
        EXPECT_EQ(boxShown, !c.accepted) << c.text;
    }
    // The new address is already in the controller with its capitals kept, without a separate
    // save.
    const Json::Value stored = parse(n.ask(ProfilesController::GetProfileMessage, "{\"id\":2}"));
    EXPECT_EQ(stored["email"].asString(), "Ann.New@X.com");
    // Finding the row by its new address shows that the model's own copy was changed as well.
    model.setFilter("ann.new");
    EXPECT_EQ(model.rowCount(), 1);
    // The check column and ids are not edited as text.
    EXPECT_FALSE(model.setData(model.index(0, 0), "x", Qt::EditRole));
    // Removing a row removes the profile from the controller and from the model's copy.
    ASSERT_TRUE(model.removeRows(0, 1, QModelIndex()));
    EXPECT_EQ(n.ask(ProfilesController::GetProfileMessage, "{\"id\":2}"), "");
    // The filter is cleared first, so that a count of 0 means the row is gone and not just hidden.
    model.setFilter("");
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(RecipientModelsTest, ListsModelShowsEditsAndSorts)
{
    // The lists get ids 2, 3 and 4 after the existing list 1; the six copies made below bring the
    // highest id to 10.
    for (const char *list : {"{\"name\":\"beta\",\"profiles\":[1,2,3,4,5,6,7,8,9]}",
                             "{\"name\":\"Alpha\",\"description\":\"Spring SALE\","
                             "\"profiles\":[1,2,3,4,5,6,7,8,9,10]}",
                             "{\"name\":\"alpha\"}"})
        n.ask(ListsController::SetListMessage, list);
    for (int i = 0; i < 6; ++i) // ids up to 10
        n.ask(ListsController::DuplicateListMessage, "{\"id\":1}");
    ListsModel model(n.ask(ListsController::GetListsMessage), &n.dispatcher, nullptr, "");
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Subscribers");
    // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128), used for the count; 129 is
    // Qt::AlignLeft (1) plus the same, used for the name.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), 130);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), 129);

    model.setFilter("SALE");
    EXPECT_EQ(model.rowCount(), 1);
    model.setFilter("ALPH");
    EXPECT_EQ(model.rowCount(), 2);
    model.setFilter("");
    // Subscriber counts are compared as numbers: 9 comes before 10, where a comparison of texts
    // would put "10" first.
    model.sort(2, Qt::AscendingOrder);
    const auto counts = column(model, 2);
    EXPECT_EQ(counts[counts.size() - 2], "9");
    EXPECT_EQ(counts.back(), "10");

    // Ids, unlike the counts above, are sorted as text, so "10" stands before "9".
    ListsModel withIds("{\"headers\":[1],\"lists\":[{\"id\":9},{\"id\":10}]}", &n.dispatcher,
                       nullptr, "");
    withIds.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(column(withIds, 1), (std::vector<std::string> {"10", "9"}));

    // An edited name is stored at once and found by the filter afterwards.
    model.setFilter("beta");
    ASSERT_TRUE(model.setData(model.index(0, 1), "gamma", Qt::EditRole));
    EXPECT_EQ(parse(n.ask(ListsController::GetListMessage, "{\"id\":2}"))["name"].asString(),
              "gamma");
    model.setFilter("gamma");
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.setData(model.index(0, 2), "3", Qt::EditRole)); // subscriber count
    // The list is removed behind the model's back. The model still shows the row, but the next
    // edit is refused and the old name stays.
    n.ask(ListsController::RemoveListsMessage, "{\"id\":2}");
    EXPECT_FALSE(model.setData(model.index(0, 1), "delta", Qt::EditRole)); // unknown now
    EXPECT_EQ(column(model, 1)[0], "gamma");

    // A document that cannot be parsed gives an empty model with just the check column, and
    // ticking everything in it must still return normally.
    ListsModel broken("not json", &n.dispatcher, nullptr, "");
    EXPECT_EQ(broken.rowCount(), 0);
    EXPECT_EQ(broken.columnCount(), 1);
    broken.checkAllItems();
}

} // namespace
