// An update test's world: a patch site served by nginx and an installation pointing at it, with
// helpers to run the headless updater and to read its events as they come.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/game_fixtures.h"
#include "tests/e2e/updater_run.h"
#include "tests/support/nginx_server.h"

namespace e2e {

class UpdateSessionTest : public UpdaterTest {
public:
    // A text of the test configuration.
    static std::string Text(const std::string& key);

protected:
    void SetUp() override;

    // Starts nginx on site_ (files under site_/patch/).
    void StartServer(const testing_support::NginxServer::Options& options = {});
    // Writes the installation with Revisions = the server's address + "patch/"; remembers it.
    void Install(const GameTree& game, int revision = 1200, int directlyRun = 0, int windowMode = 0);

    // The installation expected after the scenario's revisions up to `lastRevision`: what was
    // installed, changed by the archives, the revision file, the two lists fetched from the
    // server and, with `prepared`, the prepared patch files.
    GameTree Expected(const Scenario& scenario, const Published& published, int lastRevision,
                      bool prepared) const;

    // Status lines a clean run from the installed revision shows, in order.
    std::vector<std::string> ExpectedStatusLines(const Scenario& scenario, const Published& published) const;

    // Reads events into `events` until one satisfies `until` (true), the output ends or the time
    // runs out (false).
    static bool ReadUntil(testing_support::ChildProcess& child, std::vector<testing_support::JsonEvent>& events,
                          const std::function<bool(const testing_support::JsonEvent&)>& until,
                          int timeoutMs = 30000);
    static void ReadRest(testing_support::ChildProcess& child, std::vector<testing_support::JsonEvent>& events);
    // The last `count` events, one a line, for failure messages.
    static std::string Tail(const std::vector<testing_support::JsonEvent>& events, std::size_t count = 20);
    static std::function<bool(const testing_support::JsonEvent&)> VarIs(const std::string& name,
                                                                        const std::string& value);

    // The files of `names` (under patch/) whose bytes the server did not send exactly once, in
    // answers that carry them (200, 206; pieces without overlap count as once), a line each with
    // the bytes sent and the file's size; empty when every one came once.
    std::string PatchFilesNotSentOnce(const std::vector<std::string>& names) const;

    testing_support::TempDir site_;
    testing_support::TempDir launches_;
    std::unique_ptr<testing_support::NginxServer> server_;
    GameTree installed_;
    int installedRevision_ = 1200;
    // Set before Install: the game is a Windows program, started through a fake runner that
    // records like the native stand-in does (launches_/fake-wine).
    bool windowsGame_ = false;
};

}  // namespace e2e
