// Where the sign-in credential is kept: in GNOME Keyring's Secret Service on a private session bus of the test's own
// (dbus-daemon, gnome-keyring-daemon in a scratch home, so that no real keyring is touched), else in the 0600 file.
#include "studio/account/SecretStore.h"

#include "studio/account/AuthSession.h"

#include "RunningArServer.h"
#include "ScratchFolder.h"

#include "Tulm/Net/HttpClient.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Tulm::Studio::AuthSession;
using Tulm::Studio::SecretStore;

namespace {

// A program run in the background with `env` added, its standard input from `input`; its pid.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int input, int output) {
    // When fork fails, its -1 is returned as it is; the keyring's destructor passes over such a
    // pid.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // putenv keeps the pointer instead of copying the string, which holds here because `env`
        // outlives the loop up to the exec.
        for (const std::string& e : env) {
            ::putenv(const_cast<char*>(e.c_str()));
        }
        ::dup2(input, 0);
        ::dup2(output, 1);
        // Nothing else of the test's: a pipe's write end held here would keep the password from ending.
        for (int fd = 3; fd < 1024; ++fd) {
            ::close(fd);
        }
        // These pointers borrow from `argv`, which stays in place until execvp replaces the
        // process.
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        // execvp finds the end of the arguments by this null.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// A session bus with GNOME Keyring's secrets on it, unlocked with a password of the test's, for one test; the
// process's DBUS_SESSION_BUS_ADDRESS points at it meanwhile.
class PrivateKeyring {
public:
    // Order matters: the bus must print its address before the keyring daemon can be pointed at
    // it, and this process turns to the new bus only once both are started.
    explicit PrivateKeyring(const std::filesystem::path& home) {
        std::filesystem::create_directories(home / "run");
        ::chmod((home / "run").c_str(), 0700);
        int address[2];
        if (::pipe(address) != 0) {
            return;
        }
        const int none = ::open("/dev/null", O_RDWR);
        // With --nofork the daemon keeps the pid returned here, so the destructor's signal and
        // wait reach it. Descriptor 1, where it prints the address, is the pipe's write end after
        // spawn's dup2.
        bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, none, address[1]);
        ::close(address[1]);
        std::string line;
        char c = 0;
        // Reads up to the newline. This process has closed its own write end, so a daemon that
        // ends early gives end of file here instead of a wait without end.
        while (::read(address[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(address[0]);
        // Nothing was printed, as when the program is not installed and the child left with 127.
        if (line.empty()) {
            ::close(none);
            return;
        }
        // Handed to the child alone; of these, this process later takes over only the bus address.
        const std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=" + line, "HOME=" + home.string(),
                                           "XDG_DATA_HOME=" + (home / "data").string(),
                                           "XDG_RUNTIME_DIR=" + (home / "run").string()};
        int password[2];
        if (::pipe(password) != 0) {
            ::close(none);
            return;
        }
        // Started before the password is written: the eight bytes wait in the pipe until the
        // daemon reads them, and closing the write end then ends its input.
        keyring = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env,
                        password[0], none);
        ::close(password[0]);
        [[maybe_unused]] const ssize_t written = ::write(password[1], "keyring\n", 8);
        ::close(password[1]);
        ::close(none);
        // Copied before setenv runs, since that may invalidate the pointer getenv gave.
        const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        saved = old ? old : "";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
        // The daemon needs a while after its start to answer on the bus. When the 15 seconds run
        // out the constructor still returns, and the test's own check of available() reports it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!SecretStore::available() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~PrivateKeyring() {
        // The keyring goes before the bus it is connected to. A pid of -1 must be skipped, since
        // kill with -1 signals every process the user may signal; waitpid then reaps the child.
        for (const pid_t pid : {keyring, bus}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        if (saved.empty()) {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        } else {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
        }
    }

private:
    pid_t bus = -1;
    pid_t keyring = -1;
    // Empty stands for a variable that was not set, which the destructor then removes again.
    std::string saved;
};

// The sessions of a test share this folder, server and client, so a credential kept by one session
// can be found by the next.
class CredentialPlace : public ::testing::Test {
protected:
    CredentialPlace() { ui = ImGui::CreateContext(); }
    ~CredentialPlace() override { ImGui::DestroyContext(ui); }

    // Two sessions set up here differ only in what was kept between them: server, credential path
    // and device identifier are the same.
    void configure(AuthSession& session) {
        session.serverBase = server.url();
        session.memberDomain = "velmora.dev";
        session.credentialPath = credential();
        session.deviceIdentifier = "0123456789ABCDEF";
        session.client = &client;
    }
    // A new session's restore from what the last one kept.
    bool restores() {
        AuthSession next;
        configure(next);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // Polls, since the restored sign-in may take several calls to show; a session that
        // restores nothing costs the full three seconds.
        while (std::chrono::steady_clock::now() < end) {
            if (next.keepAlive() && next.email() == "ana@velmora.dev") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Serves as the file's path and also as the key under which SecretStore looks the secret up.
    std::string credential() const { return (folder / "credential").string(); }

    ImGuiContext* ui = nullptr;
    ScratchFolder folder;
    Tulm::Net::HttpClient client{1};
    velmoratest::RunningArServer server;
};

} // namespace

TEST_F(CredentialPlace, TheFileWithoutASecretService) {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SecretStore::available());
    {
        // The block ends this session before restores() makes its own, so only the kept credential
        // can carry the sign-in over.
        AuthSession first;
        configure(first);
        ASSERT_TRUE(first.login("ana@velmora.dev", "secret"));
    }
    struct stat info {};
    ASSERT_EQ(::stat(credential().c_str(), &info), 0);
    // The mask leaves the permission bits of st_mode: read and write for the owner, nothing for
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(restores());
    if (!saved.empty()) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    }
}

TEST_F(CredentialPlace, TheSecretServiceWhereOneAnswers) {
    // A local of the test, so its daemons are stopped before the fixture's folder, which holds
    // their home, is destroyed.
    PrivateKeyring keyring(folder / "home");
    ASSERT_TRUE(SecretStore::available()) << "gnome-keyring-daemon on a private bus";
    {
        AuthSession first;
        configure(first);
        ASSERT_TRUE(first.login("ana@velmora.dev", "secret"));
    }
    EXPECT_FALSE(std::filesystem::exists(credential())) << "no copy on disk";
    std::string kept;
    bool found = false;
    // The result tells whether the service answered, `found` whether it holds the secret: after
    // the logout below, the first is still true and the second false.
    ASSERT_TRUE(SecretStore::lookup(credential(), kept, found));
    EXPECT_TRUE(found);
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(restores());
    {
        AuthSession last;
        configure(last);
        ASSERT_TRUE(last.login("ana@velmora.dev", "secret"));
        EXPECT_TRUE(last.logout());
    }
    ASSERT_TRUE(SecretStore::lookup(credential(), kept, found));
    EXPECT_FALSE(found) << "signing out clears it";
}
