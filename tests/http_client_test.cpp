/*
 * Exercises CurlHttpClient against a local server and local files, checking which HttpResultKind,
 * status, headers, body and error text each outcome produces. Requests are queued with send() and
 * finish only while poll() is being called, so most tests go through fetch(), which sends one
 * request and polls until it is done. Routes are registered on the server before the request that
 * needs them. The last tests cover the callback and cancel rules directly, and a coroutine that
 * waits for a request while the engine's own frames do the polling.
 */
#include "engine/net/http_client.h"
#include "engine/app/platform.h"
#include "engine/core/engine.h"
#include "engine/net/curl_http_client.h"
#include "local_http_server.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void writeFile(const fs::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}

// Polls the way the frame loop does until the client has nothing left in flight.
void pollUntilIdle(HttpClient& client, std::chrono::milliseconds limit = 10s) {
    // The limit turns a request that never finishes into a failed check instead of a test that
    // hangs.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (client.pendingCount() > 0 && std::chrono::steady_clock::now() < end) {
        client.poll();
        std::this_thread::sleep_for(1ms);
    }
    // One more poll even when nothing is pending, so that a callback left over from a cancelled
    // request would get its chance to run and be noticed.
    client.poll();
}

class HttpClientTest : public ::testing::Test {
  protected:
    HttpResponse fetch(HttpRequest request) {
        std::optional<HttpResponse> result;
        // The callback writes to a local variable, which works because this function keeps polling
        // until the reply has arrived.
        client.send(std::move(request), [&](const HttpResponse& response) { result = response; });
        pollUntilIdle(client);
        EXPECT_TRUE(result.has_value()) << "no completion";
        // Without a completion the caller gets a default response, so the test goes on and reports
        // its own checks too.
        return result.value_or(HttpResponse{});
    }
    HttpRequest get(std::string_view path) {
        HttpRequest request;
        request.url = server.url(path);
        return request;
    }

    // Members are destroyed in reverse order, so the client goes away before the server it talks
    // to.
    LocalHttpServer server;
    CurlHttpClient client;
    TempDir dir;
};

TEST_F(HttpClientTest, PostCarriesBodyAndHeadersAndTheReplyComesBackWithLowerCasedHeaders) {
    // The handler sends the received Content-Type back under another header name and the body with
    // a prefix, so the reply shows that both really reached the server.
    server.server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Request-Type", request.get_header_value("Content-Type"));
        response.set_content("got " + request.body, "text/plain");
    });
    HttpRequest request = get("/echo");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::string(3000, 'b');  // beyond the size where libcurl would ask to continue
    const HttpResponse response = fetch(request);
    EXPECT_EQ(response.kind, HttpResultKind::Success) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "got " + request.body);
    // Lookup works with either spelling, while the stored names, checked in the loop below, are
    // all lower case.
    EXPECT_EQ(response.header("x-request-type"), "application/json");
    EXPECT_EQ(response.header("X-REQUEST-TYPE"), "application/json");
    for (const auto& header : response.headers) {
        std::string lower = header.first;
        // The cast matters: std::tolower has undefined behaviour for negative char values.
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(header.first, lower);
    }
    // A missing header reads as empty text, the same as a header with no value.
    EXPECT_EQ(response.header("absent"), "");
}

TEST_F(HttpClientTest, StatusOutsideTwoHundredsIsAProtocolErrorWithTheStatus) {
    // The 301 comes without a Location header, so there is nothing to follow and it must surface
    // as an error like the others.
    for (int status : {301, 404, 429, 500, 503}) {
        SCOPED_TRACE(status);
        const std::string path = "/status/" + std::to_string(status);
        // The status is captured by value, because the route stays registered after this turn of
        // the loop has ended.
        server.server.Get(path, [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_header("Retry-After", "30");
            response.set_content("no", "text/plain");
        });
        const HttpResponse response = fetch(get(path));
        EXPECT_EQ(response.kind, HttpResultKind::ProtocolError);
        EXPECT_EQ(response.status, status);
        // Headers must stay readable on an error reply, so that a caller can honour Retry-After.
        EXPECT_EQ(response.header("retry-after"), "30");
        EXPECT_NE(response.error.find(std::to_string(status)), std::string::npos);
    }
}

TEST_F(HttpClientTest, ConnectionRefusedAndTimeOutsAreConnectionErrors) {
    HttpRequest refused;
    // Nothing listens on this port, so the connection fails before any HTTP reply exists and the
    // status stays 0.
    refused.url = "http://127.0.0.1:" + std::to_string(closedLocalPort()) + "/";
    const HttpResponse noServer = fetch(refused);
    EXPECT_EQ(noServer.kind, HttpResultKind::ConnectionError);
    EXPECT_EQ(noServer.status, 0);
    EXPECT_FALSE(noServer.error.empty());

    // The handler holds its reply until release(), so only the client's own time limit can end the
    // request.
    server.server.Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
        server.waitUntilReleased();
        response.set_content("late", "text/plain");
    });
    HttpRequest slow = get("/hang");
    slow.totalTimeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse timedOut = fetch(slow);
    EXPECT_EQ(timedOut.kind, HttpResultKind::ConnectionError);
    EXPECT_NE(timedOut.error.find("timed out"), std::string::npos) << timedOut.error;
    // Far above the 300 ms limit to allow for a slow machine, yet below the 10 s of pollUntilIdle,
    // so a client that ignored totalTimeout would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Lets the blocked handler return, so that the server is not left waiting on it.
    server.release();
}

TEST_F(HttpClientTest, RepliesOverTheSizeCapAreDataProcessingErrorsWithAndWithoutLength) {
    const std::string big(5000, 'x');
    // This route announces its length of 5000 bytes up front. The chunked one below announces none
    // and sends 10 x 1000 bytes, so there the cap can be noticed only while the body arrives.
    server.server.Get("/sized", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(big, "text/plain");
    });
    server.server.Get("/chunked", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 10; ++i)
                sink.write(big.data(), 1000);
            sink.done();
            return true;
        });
    });
    for (const char* path : {"/sized", "/chunked"}) {
        SCOPED_TRACE(path);
        HttpRequest request = get(path);
        request.maxResponseBytes = 4096;
        const HttpResponse response = fetch(request);
        EXPECT_EQ(response.kind, HttpResultKind::DataProcessingError);
        EXPECT_NE(response.error.find("4096"), std::string::npos) << response.error;
        // The part received before the cap was hit must not be handed to the caller.
        EXPECT_TRUE(response.body.empty());
    }
    HttpRequest fits = get("/sized");
    // The cap is inclusive: 5000 bytes under a cap of 5000 still succeed.
    fits.maxResponseBytes = big.size();
    EXPECT_EQ(fetch(fits).body, big);
}

TEST_F(HttpClientTest, RedirectToALocalFileIsRefused) {
    const fs::path secret = dir.path() / "secret.txt";
    // The file really exists, so the refusal below cannot be explained by a missing file.
    writeFile(secret, "local only");
    server.server.Get("/moved", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("file://" + secret.string());
    });
    // The counterpart: an ordinary redirect on the same server is followed, so it is the file
    // address that is refused, not redirects as such.
    server.server.Get("/elsewhere", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/final");
    });
    server.server.Get("/final", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("arrived", "text/plain");
    });
    const HttpResponse refused = fetch(get("/moved"));
    EXPECT_EQ(refused.kind, HttpResultKind::ConnectionError);
    EXPECT_EQ(refused.body.find("local only"), std::string::npos);
    EXPECT_EQ(fetch(get("/elsewhere")).body, "arrived");
}

TEST_F(HttpClientTest, DownloadsAppearOnlyWhenComplete) {
    server.server.Get("/video.mp4", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(3000, 'v'), "video/mp4");
    });
    server.server.Get("/broken.mp4", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("server error", "text/plain");
    });
    struct Case {
        const char* path;
        std::size_t limit;
        HttpResultKind kind;
    };
    // The three ways a download can end: 3000 bytes under a cap of 1048576, the same bytes over a
    // cap of 1000, and an error status whose body must not be saved as the clip.
    for (const Case& c : {Case{"/video.mp4", 1 << 20, HttpResultKind::Success},
                          Case{"/video.mp4", 1000, HttpResultKind::DataProcessingError},
                          Case{"/broken.mp4", 1 << 20, HttpResultKind::ProtocolError}}) {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        const fs::path target = dir.path() / "cache" / "clip.mp4";
        // The folder is removed each time, so the client has to create it and no file from an
        // earlier case can satisfy the checks.
        fs::remove_all(dir.path() / "cache");
        HttpRequest request = get(c.path);
        request.downloadTo = target;
        request.maxResponseBytes = c.limit;
        const HttpResponse response = fetch(request);
        EXPECT_EQ(response.kind, c.kind) << response.error;
        // A download's data goes to the file, so the body stays empty even on success.
        EXPECT_TRUE(response.body.empty());
        if (c.kind == HttpResultKind::Success)
            EXPECT_EQ(readFile(target), std::string(3000, 'v'));
        else
            EXPECT_FALSE(fs::exists(target));
        // No temporary file is left behind either way.
        std::size_t files = 0;
        // The iterator throws if the folder does not exist, so this also relies on the client
        // creating it when the download fails.
        for (const auto& entry : fs::directory_iterator(dir.path() / "cache")) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, c.kind == HttpResultKind::Success ? 1u : 0u);
    }
    // A download that cannot be stored says why, not only where.
    std::ofstream(dir.path() / "plain") << "a file where a folder should be";
    HttpRequest request = get("/video.mp4");
    // The parent of this target is a regular file, so nothing can be created beneath it.
    request.downloadTo = dir.path() / "plain" / "clip.mp4";
    const HttpResponse response = fetch(request);
    EXPECT_EQ(response.kind, HttpResultKind::DataProcessingError);
    // The message names the temporary file, which is the target's name plus ".part-" and a suffix,
    // followed by the system's reason.
    EXPECT_NE(response.error.find("clip.mp4.part-"), std::string::npos) << response.error;
    EXPECT_NE(response.error.find(": Not a directory"), std::string::npos) << response.error;
}

TEST_F(HttpClientTest, FileAddressesAreReadLocallyWithTheSameResultKinds) {
    // The space in the name lets the cases below try both an escaped and a plain one.
    const fs::path reply = dir.path() / "my reply.json";
    writeFile(reply, R"({"state":"UPDATE"})");
    struct Case {
        std::string url;
        std::size_t limit;
        HttpResultKind kind;
        std::string body;
    };
    const std::string base = "file://" + dir.path().string();
    for (const Case& c : {
             Case{base + "/my%20reply.json", 1 << 20, HttpResultKind::Success,
                  R"({"state":"UPDATE"})"},
             Case{"file://localhost" + dir.path().string() + "/my reply.json", 1 << 20,
                  HttpResultKind::Success, R"({"state":"UPDATE"})"},
             Case{base + "/missing.json", 1 << 20, HttpResultKind::ConnectionError, ""},
             Case{base, 1 << 20, HttpResultKind::ConnectionError, ""},
             Case{"file://relative/reply.json", 1 << 20, HttpResultKind::ConnectionError, ""},
             Case{base + "/my reply.json", 5, HttpResultKind::DataProcessingError, ""},
         }) {
        SCOPED_TRACE(c.url);
        HttpRequest request;
        request.method = "POST";  // the offline stand-in for a server answers any method
        request.url = c.url;
        request.maxResponseBytes = c.limit;
        // Needed for any local read: with an empty root every file address is refused, as the next
        // test shows.
        request.localFilesRoot = dir.path();
        const HttpResponse response = fetch(request);
        EXPECT_EQ(response.kind, c.kind) << response.error;
        EXPECT_EQ(response.body, c.body);
        // The error text is empty exactly when the request succeeded.
        EXPECT_EQ(response.kind == HttpResultKind::Success, response.error.empty());
    }
}

TEST_F(HttpClientTest, FileAddressesOutsideTheirRootOrNotRegularFilesAreNeverOpened) {
    const fs::path root = dir.path() / "content";
    fs::create_directories(root);
    writeFile(root / "reply.json", "inside");
    const fs::path outside = dir.path() / "outside.json";
    writeFile(outside, "outside");
    // The link lies inside the root but leads out of it, so a check on the path's spelling alone
    // would let it through.
    fs::create_symlink(outside, root / "link.json");
    // A FIFO nobody writes to: opening it for reading the ordinary way would block the frame.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string url;
        fs::path root;
        std::string error;  // the refusal; the same whether or not the file exists
    };
    const std::string notAllowed = "is not allowed here";
    // An empty root allows nothing, not even an existing file. An absent file outside the root
    // gets the same message as an existing one, so the reply does not tell which it is. The device
    // under "/dev" and the FIFO do lie within their roots and fail later, with "cannot open",
    // because they are not regular files. The root folder itself is refused as well.
    for (const Case& c : {
             Case{"file://" + (root / "reply.json").string(), "", notAllowed},
             Case{"file://" + outside.string(), root, notAllowed},
             Case{"file://" + (dir.path() / "absent.json").string(), root, notAllowed},
             Case{"file://" + (root / "..").string() + "/outside.json", root, notAllowed},
             Case{"file://" + (root / "link.json").string(), root, notAllowed},
             Case{"file:///dev/stdin", root, notAllowed},
             Case{"file:///dev/null", "/dev", "cannot open"},
             Case{"file://" + (root / "fifo").string(), root, "cannot open"},
             Case{"file://" + root.string(), root, notAllowed},
         }) {
        SCOPED_TRACE(c.url + " in " + c.root.string());
        HttpRequest request;
        request.url = c.url;
        request.localFilesRoot = c.root;
        const auto started = std::chrono::steady_clock::now();
        const HttpResponse response = fetch(request);
        // A refusal must come at once, not by running into the 10 s limit of pollUntilIdle.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(response.kind, HttpResultKind::ConnectionError);
        EXPECT_NE(response.error.find(c.error), std::string::npos) << response.error;
        EXPECT_TRUE(response.body.empty());
    }
}

TEST_F(HttpClientTest, CallbacksRunOnlyFromPollAndNeverAfterCancel) {
    server.server.Get("/a", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("a", "text/plain");
    });
    const fs::path local = dir.path() / "local.txt";
    writeFile(local, "l");

    // An allowed callback adds 1 and a cancelled one adds 100, so a wrong total shows which kind
    // ran: 101 would mean one cancelled callback got through.
    int calls = 0;
    HttpRequest fileRequest;
    fileRequest.url = "file://" + local.string();
    fileRequest.localFilesRoot = dir.path();
    client.send(fileRequest, [&](const HttpResponse&) { ++calls; });
    EXPECT_EQ(calls, 0) << "a local reply must not run its callback inside send()";

    const auto cancelledNetwork =
        client.send(get("/a"), [&](const HttpResponse&) { calls += 100; });
    const auto cancelledFile = client.send(fileRequest, [&](const HttpResponse&) { calls += 100; });
    // Both are cancelled before the first poll, when the local reply could already be waiting for
    // delivery.
    client.cancel(cancelledNetwork);
    client.cancel(cancelledFile);
    client.cancel(9999);  // unknown ids are ignored
    pollUntilIdle(client);
    EXPECT_EQ(calls, 1);

    // Both finish in the same poll: the first callback cancels the second.
    HttpClient::RequestId second = 0;
    std::string order;
    client.send(fileRequest, [&](const HttpResponse&) {
        order += "first";
        client.cancel(second);
    });
    second = client.send(fileRequest, [&](const HttpResponse&) { order += "second"; });
    pollUntilIdle(client);
    // The second reply may already be due when the first callback cancels it, so the client has to
    // check for cancellation before each callback, not once per poll.
    EXPECT_EQ(order, "first");
    EXPECT_EQ(client.pendingCount(), 0u);
}

// Awaited from a routine of a component: the engine polls the client in its frames.
class Fetcher : public Component {
    ENGINE_COMPONENT(Fetcher)
  public:
    std::string url;
    std::string result;
    // The url is read when the routine starts, so it must be set before the component's first
    // frame.
    void onStart() override { startRoutine(run()); }
    Routine run() {
        HttpRequest request;
        request.url = url;
        auto operation = sendHttp(engine().get<HttpClient>(), request);
        // The routine is suspended here and resumes once the reply is in, so response() is read
        // only after this point.
        co_await operation;
        // A failure stores its error text, so the waiting loop in the test ends early and the
        // final comparison shows the reason.
        result =
            operation->response().ok() ? operation->response().body : operation->response().error;
    }
};

TEST_F(HttpClientTest, RoutinesAwaitRequestsPolledByTheEngineFrame) {
    server.server.Get("/config", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("fresh", "text/plain");
    });
    // This engine uses its own client, the one the routine gets from it. The fixture's client is
    // not involved, and the test never calls poll() itself.
    Engine engine;
    installPlatform(engine);
    auto* fetcher = engine.world().createObject("Fetcher")->addComponent<Fetcher>();
    fetcher->url = server.url("/config");
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The loop ends on any result or after 10 s, so a lost request fails the comparison instead of
    // hanging.
    while (fetcher->result.empty() && std::chrono::steady_clock::now() < end) {
        engine.step(1.0f / 60);
        // Frames here run faster than real time, so the pause gives the server a chance to answer
        // between them.
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(fetcher->result, "fresh");
}

}  // namespace
}  // namespace engine
