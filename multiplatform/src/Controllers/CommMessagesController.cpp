/*
 * Accompanies a publish, export or send run with a timed series of progress texts.
 * StartCommunication draws a script from the pool that fits the login state, expands its image
 * step and hands the delegate the speed. GetNextCommMessage then moves a cursor made of a headline
 * index and a step index, which PrintCommMessage and IsLastCommMessage read without moving it.
 * SuccessCommunication stores the job result that ShowEndSuccess needs to choose the next stage,
 * so it has to come after the start, which clears that result, and before the end.
 */
#include "CommMessagesController.h"

#include "AppController.h"
#include "CloudberthLoginController.h"
#include "CommMessagesDelegate.h"
#include "EncodeHelper.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "ResourcesController.h"
#include "SmtpController.h"

#include <cstdlib>
#include <ctime>

namespace {

// Compared with the whole step text, so a step that merely contains it among other words is not
// expanded.
const char kImagesPlaceholder[] = "{{{Images}}}";
// Every image name inherits this weight: four images together last as long as one ordinary step.
const double kImagesWeight = 0.25;
// Length of a whole run in milliseconds, whatever the number of texts; getSpeedBase spreads it
// over the weights.
const double kLoggedInTotalMs = 10000.0;
const double kLoggedOutTotalMs = 15000.0;
const char kProgressLabel[] = "Communicating with your Brightfen account.";
const char kStepIndent[] = "    ";
const char kCommunicationProblem[] =
        "There has been a problem with the communication. Please try again.";
const char kExportErrorProgress[] = "Error while exporting the email.";
const char kExportErrorNotification[] = "The email HTML could not be written.";

// An entry whose headline and steps all weigh 1.
CommMessageEntry entry(const std::string &headline, const std::vector<std::string> &steps = {})
{
    CommMessageEntry result {CommMessage(headline, 1.0), {}};
    for (const std::string &step : steps)
        result.steps.emplace_back(step, 1.0);
    return result;
}

CommMessageEntry imagesEntry()
{
    // The step stands in only until replaceImagesPlaceholder puts the image names in its place or
    // drops the entry.
    return {CommMessage("Uploading images", 1.0), {CommMessage(kImagesPlaceholder, kImagesWeight)}};
}

// The steps the second logged-in script and the logged-out script share.
CommMessageEntry inlinerEntry()
{
    return entry(
            "Launching inliner",
            {"Parsing stylesheet", "Inlining widths, backgrounds...", "Brewing, brewing, ready!"});
}

CommMessageEntry outlookFixesEntry()
{
    return entry("Inserting the unconventional stuff",
                 {"Finding fixes for The Outlooks", "Battling Outlook", "Adding conditionals",
                  "Including attributes", "Fixes for other clients", "Adding magic....",
                  "Checking display consistency", "Good to go!"});
}

CommMessageEntry cleaningUpEntry()
{
    return entry("Cleaning up",
                 {"Combing CSS", "Removing unused styles and defaults", "Tidying up",
                  "Cleaning machine, removing grinds"});
}

// The JSON null text that 45101 to 45103 answer.
std::string nullAnswer()
{
    return JsonHelper::WriteJsonToString(Json::Value());
}

} // namespace

CommMessagesController::CommMessagesController(CommMessagesDelegate *delegate,
                                               DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_delegate(delegate)
{
    AddHandler(InitCommunicationMessagesMessage,
               &CommMessagesController::InitCommunicationMessages);
    AddHandler(StartCommunicationMessage, &CommMessagesController::StartCommunication);
    AddHandler(StopCommunicationMessage, &CommMessagesController::StopCommunication);
    AddHandler(SuccessCommunicationMessage, &CommMessagesController::SuccessCommunication);
    AddHandler(ShowEndSuccessMessage, &CommMessagesController::ShowEndSuccess);
    AddHandler(ShowEndErrorMessage, &CommMessagesController::ShowEndError);
    AddHandler(GetNextCommMessageMessage, &CommMessagesController::GetNextCommMessage);
    AddHandler(PrintCommMessageMessage, &CommMessagesController::PrintCommMessage);
    AddHandler(IsLastCommMessageMessage, &CommMessagesController::IsLastCommMessage);
}

// ---- Scripts ----

CommMessageScript CommMessagesController::loggedInScript1()
{
    return {entry("Connecting to Brightfen", {"Validating scripts", "Checking compatibility"}),
            entry("Scanning for updates",
                  {"Reading recipe", "Got it!", "Preparing for deployment..."}),
            entry("Inlining all styles",
                  {"Finding styles", "Inserting font sizes, families, colors...", "Grinding beans",
                   "Adding water", "Brewing, brewing, ready!"}),
            imagesEntry(),
            entry("Inserting attributes",
                  {"Making magic", "Battling Outlook", "Casting spells", "Adding conditionals",
                   "Fixing Eudora (and some others)", "More magic....", "Won!"}),
            entry("Cleaning up",
                  {"Combing CSS", "Removing unused styles and defaults", "Cleansing, cleansing...",
                   "Ahhh, a lot better!"}),
            entry("Adding the final spices to the sauce...")};
}

CommMessageScript CommMessagesController::loggedInScript2()
{
    return {entry("Connecting to Brightfen", {"Checking account status", "Finding latest scripts"}),
            entry("Scanning for changes",
                  {"Studying recipe", "Marveling at latest BF Lab information",
                   "Preparing for email generation..."}),
            inlinerEntry(),
            imagesEntry(),
            outlookFixesEntry(),
            cleaningUpEntry(),
            entry("Finishing the brew...")};
}

CommMessageScript CommMessagesController::loggedOutScript()
{
    // The image entry here has a plain step instead of the placeholder, so the expansion leaves
    // this script as it is. Its 8 headlines and 22 steps give a total weight of 30.
    return {entry("Connecting to Brightfen", {"Not able to connect..."}),
            entry("Scanning for changes",
                  {"Skipped: Studying recipe", "Skipped: Marveling at latest BF Lab information",
                   "Loading local spcripts ", "Preparing for email generation..."}),
            inlinerEntry(),
            entry("Uploading images", {"Skipped"}),
            outlookFixesEntry(),
            cleaningUpEntry(),
            entry("Finishing the brew..."),
            entry("Nice, the email is ready.",
                  {"Consider logging into your Brightfen account for fresh scripts"})};
}

// Appends without clearing, so a caller that may find one pool already filled has to empty both
// first, as StartCommunication does.
void CommMessagesController::buildPools()
{
    m_loggedInPool.push_back(loggedInScript1());
    m_loggedInPool.push_back(loggedInScript2());
    m_loggedOutPool.push_back(loggedOutScript());
}

// ---- Handlers ----

std::string CommMessagesController::InitCommunicationMessages(const std::string &)
{
    buildPools();
    return std::string();
}

// Asks anew on each call, and only the exact type "none" means logged out. One start asks twice:
// here for the pool and again through getSpeedBase for the total time.
bool CommMessagesController::loggedIn()
{
    // An answer without a type reads as an empty type, which is not "none".
    const Json::Value answer = JsonHelper::readObject(
            Route(CloudberthLoginController::GetCloudberthTypeAccountMessage, std::string()));
    return JsonHelper::getString(answer, "type") != "none";
}

std::string CommMessagesController::StartCommunication(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    // A request without the key is refused before anything changes: script, cursor and job result
    // of the previous run stay, and the answer is empty text instead of the JSON null of a real
    // start.
    if (!JsonHelper::has(req, "need_success")) {
        LogError("Missing param \"need_success\" on StartCommunication");
        return std::string();
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // A start before the start-up message still has scripts to draw from.
    if (m_loggedInPool.empty() || m_loggedOutPool.empty()) {
        m_loggedInPool.clear();
        m_loggedOutPool.clear();
        buildPools();
    }
    const std::vector<CommMessageScript> &pool = loggedIn() ? m_loggedInPool : m_loggedOutPool;
    // The script is copied, because the expansion below edits it in place. The pool keeps its
    // placeholder for the next run, which may have other images.
    m_current = pool[static_cast<size_t>(std::rand()) % pool.size()];
    // Has to come before getSpeedBase: the image names change the sum of the weights, and a
    // dropped entry lowers it.
    replaceImagesPlaceholder();
    // Both indices at -1 mean "before the first text"; the first GetNextCommMessage moves to
    // headline 0.
    m_headline = -1;
    m_step = -1;
    // A run ends with its own job result or with none: never an earlier run's e-mail.
    m_jobResult = Json::Value();
    const double speedBase = getSpeedBase();
    if (m_delegate)
        m_delegate->startProcess(JsonHelper::getBool(req, "need_success"), speedBase);
    return nullAnswer();
}

std::string CommMessagesController::StopCommunication(const std::string &)
{
    if (m_delegate)
        m_delegate->stopProcess();
    return nullAnswer();
}

std::string CommMessagesController::SuccessCommunication(const std::string &request)
{
    // Stored before the delegate hears of the success, so that the result is already in place if
    // the signal leads on to ShowEndSuccess.
    m_jobResult = JsonHelper::ReadStringToJson(request);
    if (m_delegate)
        m_delegate->setSuccessSignal(true);
    return nullAnswer();
}

// Sends the texts first and then the error message, which carries no text of its own.
void CommMessagesController::reportEmptyHtml()
{
    Json::Value progress(Json::objectValue);
    progress["progress"] = kExportErrorProgress;
    progress["notification"] = kExportErrorNotification;
    Route(PublishController::RefreshUploadUIMessage, JsonHelper::WriteJsonToString(progress));
    Route(PublishController::ErrorUploadUIMessage, std::string());
}

// Chooses the next stage from the stored job result, not from the request. An export action only
// reports that it is finished; any other sequence goes on to the SMTP controller.
std::string CommMessagesController::ShowEndSuccess(const std::string &)
{
    const int sequence = JsonHelper::getInt(m_jobResult, "sequence");
    // A result without "html" reads as empty text and so takes the error path below.
    const std::string html = JsonHelper::getString(m_jobResult, "html");
    // An e-mail without HTML is neither announced as exported nor sent.
    if (html.empty()) {
        reportEmptyHtml();
        return std::string();
    }
    if (sequence == AppController::ExportAsEmailActionMessage) {
        Json::Value finished(Json::objectValue);
        finished["success"] = true;
        Route(PublishController::FinishedProgressUIMessage,
              JsonHelper::WriteJsonToString(finished));
        return std::string();
    }
    // The server and the address come from the project as it is now, while the HTML and the
    // "force" flag come from the finished job.
    const Json::Value project =
            JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, std::string()));
    Json::Value send(Json::objectValue);
    send["html"] = html;
    send["email_server"] = JsonHelper::getMember(project, "email_server");
    send["email"] = JsonHelper::getMember(project, "email");
    send["force"] = JsonHelper::getBool(m_jobResult, "force");
    Route(SmtpController::DoSendEmailMessage, JsonHelper::WriteJsonToString(send));
    return std::string();
}

// Sets only the notification; the "progress" key is left out of the message.
std::string CommMessagesController::ShowEndError(const std::string &)
{
    Json::Value progress(Json::objectValue);
    progress["notification"] = kCommunicationProblem;
    Route(PublishController::RefreshUploadUIMessage, JsonHelper::WriteJsonToString(progress));
    return std::string();
}

// True at the end of the last entry. If that entry has no steps, its headline is the end; if it
// has one step, as in the logged-out script, the headline is not yet the end but step 0 is.
bool CommMessagesController::onLastText() const
{
    // Needed for more than the answer: with no entries, last would be -1 and equal the starting
    // headline index, and the lookup below would read outside the vector.
    if (m_current.empty())
        return true;
    // Signed on purpose, since the cursor it is compared with can be -1.
    const int last = static_cast<int>(m_current.size()) - 1;
    if (m_headline != last)
        return false;
    const int steps = static_cast<int>(m_current[static_cast<size_t>(last)].steps.size());
    return steps == 0 || m_step == steps - 1;
}

// Turns the cursor into a text: step -1 stands for the headline itself, 0 and up for its steps.
// Before the first GetNextCommMessage there is none. The pointer refers into m_current and is
// valid only until the script is changed or replaced.
const CommMessage *CommMessagesController::textAtCursor() const
{
    if (m_headline < 0 || m_headline >= static_cast<int>(m_current.size()))
        return nullptr;
    const CommMessageEntry &current = m_current[static_cast<size_t>(m_headline)];
    if (m_step < 0)
        return &current.headline;
    if (m_step < static_cast<int>(current.steps.size()))
        return &current.steps[static_cast<size_t>(m_step)];
    return nullptr;
}

// Moves first and then answers with the text reached. For an entry with two steps at the start of
// a script the cursor (headline, step) goes (-1,-1), (0,-1), (0,0), (0,1), (1,-1).
std::string CommMessagesController::GetNextCommMessage(const std::string &)
{
    // Past the last text the cursor stays where it is: nothing outside the script is read.
    if (!m_current.empty() && !onLastText()) {
        if (m_headline == -1) {
            m_headline = 0;
            m_step = -1;
        } else {
            const int steps =
                    static_cast<int>(m_current[static_cast<size_t>(m_headline)].steps.size());
            // Also right for a headline without steps: steps - 1 is then -1, equal to m_step, so
            // the cursor goes straight to the next headline. That headline exists, because
            // onLastText has already ruled out the end of the script.
            if (m_step == steps - 1) {
                ++m_headline;
                m_step = -1;
            } else {
                ++m_step;
            }
        }
    }
    const CommMessage *text = textAtCursor();
    Json::Value answer(Json::objectValue);
    answer["message"] = text ? text->text() : std::string();
    // This is the weight, not a time; multiplied by the speed base given to startProcess it yields
    // milliseconds. With no text under the cursor it is 0.
    answer["speed"] = text ? text->weight() : 0.0;
    return JsonHelper::WriteJsonToString(answer);
}

// Shows the text under the cursor, indented when it is a step. With no text there the
// "notification" key is left out and only the label is sent. The answer of the upload UI is passed
// back unchanged.
std::string CommMessagesController::PrintCommMessage(const std::string &)
{
    Json::Value progress(Json::objectValue);
    progress["progress"] = kProgressLabel;
    if (const CommMessage *text = textAtCursor())
        progress["notification"] = m_step < 0 ? text->text() : kStepIndent + text->text();
    return Route(PublishController::RefreshUploadUIMessage,
                 JsonHelper::WriteJsonToString(progress));
}

std::string CommMessagesController::IsLastCommMessage(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["last_message"] = onLastText();
    return JsonHelper::WriteJsonToString(answer);
}

// ---- Hooks ----

void CommMessagesController::replaceImagesPlaceholder()
{
    // Both the count and the list of paths are read from this one answer, and either of them being
    // empty removes the entry.
    const Json::Value inUse = JsonHelper::readObject(
            Route(ResourcesController::GetResourcesInUseMessage, std::string()));
    for (auto holder = m_current.begin(); holder != m_current.end(); ++holder) {
        std::vector<CommMessage> &steps = holder->steps;
        for (size_t at = 0; at < steps.size(); ++at) {
            if (steps[at].text() != kImagesPlaceholder)
                continue;
            // Read out before the loop, which overwrites this step with the first image and needs
            // the same weight for all others.
            const double weight = steps[at].weight();
            const Json::Value paths = JsonHelper::getArray(inUse, "resourcesInUse");
            // No image to name: the whole entry goes (never the placeholder text itself).
            if (JsonHelper::getInt(inUse, "numberOfResourcesInUse") <= 0 || paths.empty()) {
                // Erasing invalidates the iterator and the steps reference, so the method has to
                // return at once instead of continuing the loop.
                m_current.erase(holder);
                return;
            }
            // Each later name goes in front of the earlier ones: the last image comes first.
            for (Json::ArrayIndex i = 0; i < paths.size(); ++i) {
                // The file's own name: the page writes its address percent-encoded.
                const std::string name = EncodeHelper::decodeUrlChars(JsonHelper::pathOf(
                        Route(FileSystemController::GetLastPathComponentMessage,
                              JsonHelper::pathText(JsonHelper::stringAt(paths, i)))));
                // The first name overwrites the placeholder, the others are inserted at the same
                // index: paths a, b, c become the steps c, b, a.
                if (i == 0)
                    steps[at] = CommMessage(name, weight);
                else
                    steps.insert(steps.begin() + static_cast<long>(at), CommMessage(name, weight));
            }
            return;
        }
    }
}

// Divides the total time by the sum of all weights, headlines included. The logged-out script
// weighs 30, so each text lasts 15000 / 30 = 500 ms. The first logged-in script weighs 27 without
// its image entry; with four images it is 27 + 1 + 4 * 0.25 = 29, about 345 ms per unit.
double CommMessagesController::getSpeedBase()
{
    const double total = loggedIn() ? kLoggedInTotalMs : kLoggedOutTotalMs;
    double sum = 0.0;
    for (const CommMessageEntry &current : m_current) {
        sum += current.headline.weight();
        for (const CommMessage &step : current.steps)
            sum += step.weight();
    }
    // An empty script has the sum 0; the total is then returned as it is instead of dividing by
    // zero.
    return sum > 0.0 ? total / sum : total;
}
