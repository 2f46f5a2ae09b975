// Load, filter and save of 100 000 recipient profiles in 200 mailing lists through the real
// profiles and lists controllers, the profiles table model and the real file-system
// controller, against Python's json module doing the same work on the same files (load both,
// drop unknown members, filter on the ten text fields, write both compact with sorted keys).
// The ratios (ours / Python) are what count.
#include "BenchSupport.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "MessageCodes.h"
#include "ProfilesController.h"
#include "ProfilesModel.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using BenchSupport::quote;

namespace {

const int kRepeats = 3;
// The lists hold 200 × 500 = 100000 memberships in total, so on average each profile is referenced
// about once.
const int kProfiles = 100000;
const int kLists = 200;
const int kMembers = 500;
// Must stay lower case: the Python script lowers the field text but not this needle, so a capital
// letter here would match no rows there. It also goes to the shell unquoted, so it has to be one
// plain word.
const char kFilter[] = "smith";

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so the
// text is flushed and the file closed when the statement ends, before a controller or Python opens
// it.
void writeFile(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void makeData(const fs::path &folder)
{
    const char *names[] = {"Ada", "Bob", "Cy", "Dee", "Eve", "Smith", "Zoë"};
    Json::Value profiles(Json::objectValue);
    profiles["counter"] = kProfiles;
    profiles["headers"] = Json::Value(Json::arrayValue);
    for (int c : {2, 4, 6, 5})
        profiles["headers"].append(c);
    // A reference into the document, so appending fills the array in place without copying it back
    // at the end.
    Json::Value &all = profiles["profiles"] = Json::Value(Json::arrayValue);
    for (int i = 1; i <= kProfiles; ++i) {
        // Starting from the controller's own default record gives each profile the fields that are
        // not set below.
        Json::Value p = ProfilesController::getDefaultProfileData();
        p["id"] = i;
        // Name and surname cycle at different speeds, so the filter finds "Smith" in either one.
        // Id 5 gets the name Smith, while id 35 is Ada with the surname Smith35, since 35 / 7 = 5.
        // That gives 13 matches in each run of 49 ids.
        p["name"] = names[i % 7];
        p["surname"] = names[(i / 7) % 7] + std::to_string(i);
        p["email"] = "person" + std::to_string(i) + "@example.com";
        p["app1"] = "Gmail";
        all.append(p);
    }
    Json::Value lists(Json::objectValue);
    lists["counter"] = kLists;
    lists["headers"] = Json::Value(Json::arrayValue);
    Json::Value &ls = lists["lists"] = Json::Value(Json::arrayValue);
    for (int l = 1; l <= kLists; ++l) {
        Json::Value list(Json::objectValue);
        list["id"] = l;
        list["name"] = "List " + std::to_string(l);
        list["description"] = "";
        list["profiles"] = Json::Value(Json::arrayValue);
        // Ids run from 1 to 100050, so a few lie above the last profile and must be dropped on
        // load. List 1 starts with 7920, then 112648 % 100050 + 1 = 12599. The step shares no
        // factor with 100050, so no id repeats within a list. The largest sum is about 54 million,
        // which fits an int.
        for (int m = 0; m < kMembers; ++m)
            list["profiles"].append((l * 7919 + m * 104729) % (kProfiles + 50) + 1);
        ls.append(list);
    }
    writeFile(folder / "profiles.data", JsonHelper::WriteJsonToString(profiles));
    writeFile(folder / "lists.data", JsonHelper::WriteJsonToString(lists));
}

const char kPython[] = R"PY(
import json, sys, time
folder, needle = sys.argv[1], sys.argv[2]
fields = ["name","surname","email","title","url","app1","app2","app3","app4","other_apps"]
def lower(s): return "".join(c.lower() if "A" <= c <= "Z" else c for c in s)
start = time.monotonic()
with open(folder + "/profiles.data", encoding="utf-8") as f: profiles = json.load(f)
with open(folder + "/lists.data", encoding="utf-8") as f: lists = json.load(f)
ids = {p["id"] for p in profiles["profiles"]}
for l in lists["lists"]:
    seen, kept = set(), []
    for m in l["profiles"]:
        if m in ids and m not in seen:
            seen.add(m); kept.append(m)
    l["profiles"] = kept
loaded = time.monotonic()
rows = [p for p in profiles["profiles"] if any(needle in lower(p.get(k, "")) for k in fields)]
filtered = time.monotonic()
for name, doc in (("profiles.data", profiles), ("lists.data", lists)):
    with open(folder + "/" + name + ".py", "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, separators=(",", ":"), sort_keys=True, ensure_ascii=False) + "\n")
saved = time.monotonic()
print(loaded - start, filtered - loaded, saved - filtered, len(rows))
)PY";

} // namespace

int main(int argc, char **argv)
{
    const fs::path dir = BenchSupport::makeScratchDir("pw-bench-recipients");
    if (dir.empty())
        return 1;
    // Set before any path is looked up, so that the data folder falls inside the scratch directory
    // and not in the user's own.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    // Qt reads this when the application object is built; it lets the bench run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication::setOrganizationName("Brightfen Software");
    QApplication::setApplicationName("Postwright");
    QApplication app(argc, argv);

    DispatcherManager dispatcher;
    FileSystemLinuxController files(&dispatcher);
    dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    Json::Value pathRequest(Json::objectValue);
    pathRequest["path_id"] = FileSystemController::ListsFilePath;
    const fs::path listsFile = JsonHelper::pathOf(dispatcher.Ask(
            FileSystemController::PathToMessage, JsonHelper::WriteJsonToString(pathRequest)));
    // The generated files go where the controller looks for its lists, and Python is later given
    // the same folder.
    const fs::path data = listsFile.parent_path();
    makeData(data);

    double load = 1e30, filter = 1e30, save = 1e30;
    size_t rows = 0;
    for (int run = 0; run < kRepeats; ++run) {
        // New controllers in each run make every load start from empty objects.
        ProfilesController profiles(nullptr, nullptr, &dispatcher);
        ListsController lists(nullptr, nullptr, &dispatcher);
        dispatcher.AttachReceiver(MessageCodes::ProfilesController, &profiles);
        dispatcher.AttachReceiver(MessageCodes::ListsController, &lists);
        auto start = BenchSupport::Clock::now();
        // Profiles are loaded before lists, because list members can only be checked against ids
        // that are already known.
        dispatcher.Ask(ProfilesController::InitProfilesMessage);
        dispatcher.Ask(ListsController::InitListsMessage);
        load = std::min(load, BenchSupport::seconds(start));

        start = BenchSupport::Clock::now();
        // The timed part includes fetching the profiles as text and building the model from it,
        // whereas Python filters objects it already holds in memory.
        ProfilesModel model(dispatcher.Ask(ProfilesController::GetProfilesMessage), &dispatcher,
                            nullptr, kFilter);
        rows = size_t(model.rowCount());
        filter = std::min(filter, BenchSupport::seconds(start));

        start = BenchSupport::Clock::now();
        dispatcher.Ask(ProfilesController::SaveProfilesMessage);
        dispatcher.Ask(ListsController::SaveListsMessage);
        save = std::min(save, BenchSupport::seconds(start));
        // The dispatcher outlives both controllers, so they are detached before the end of the
        // loop body destroys them.
        dispatcher.DeAttachReceiver(MessageCodes::ProfilesController);
        dispatcher.DeAttachReceiver(MessageCodes::ListsController);
    }

    const fs::path script = dir / "recipients.py";
    writeFile(script, kPython);
    double pyLoad = 1e30, pyFilter = 1e30, pySave = 1e30;
    size_t pyRows = 0;
    for (int run = 0; run < kRepeats; ++run) {
        FILE *pipe = popen(
                ("/usr/bin/python3 " + quote(script) + " " + quote(data) + " " + kFilter).c_str(),
                "r");
        double a = 0, b = 0, c = 0;
        // A script that stops early prints fewer than four values, so this one check covers a
        // failed start as well as a failed run.
        if (!pipe || std::fscanf(pipe, "%lf %lf %lf %zu", &a, &b, &c, &pyRows) != 4) {
            std::fprintf(stderr, "bench_recipients: the Python run failed\n");
            return 1;
        }
        // Waits for the script to end, so that two runs never overlap.
        pclose(pipe);
        pyLoad = std::min(pyLoad, a);
        pyFilter = std::min(pyFilter, b);
        pySave = std::min(pySave, c);
    }

    std::printf("recipients: %d profiles in %d lists of %d members, filter \"%s\" (%zu rows; "
                "python %zu)\n",
                kProfiles, kLists, kMembers, kFilter, rows, pyRows);
    // Each phase keeps its own best time, so the load, filter and save figures may come from
    // different runs. A ratio below 1 means the controllers were faster.
    std::printf("load   ours %.3f s  python %.3f s  ratio %.2f\n", load, pyLoad, load / pyLoad);
    std::printf("filter ours %.3f s  python %.3f s  ratio %.2f\n", filter, pyFilter,
                filter / pyFilter);
    std::printf("save   ours %.3f s  python %.3f s  ratio %.2f\n", save, pySave, save / pySave);
    std::error_code ec;
    // With an error code passed in, a failed removal does not throw and so cannot change the exit
    // status.
    fs::remove_all(dir, ec);
    // The times compare only if both sides did the same work, so differing row counts make the
    // bench fail even though the figures are printed.
    return rows == pyRows ? 0 : 1;
}
