/*
 * Registers four POST handlers on a LocalHttpServer, each of which records the request and then
 * answers from the public reply fields. Tests set those fields, let the client under test send its
 * requests, and read back copies of the records through seen(). The handlers keep a pointer to
 * this object, so it must stay alive as long as the server may call them.
 */
#pragma once

// A Firebase back end on 127.0.0.1 speaking the Installations, Remote Config fetch and
// Measurement Protocol REST protocols, for the service tests.

#include "local_http_server.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct FakeFirebase {
    struct Seen {
        std::string path;
        std::string query;  // "key=..." etc.
        // A discarded value when the request body is not valid JSON, as parsing is told not to
        // throw.
        nlohmann::json body;
        std::string apiKeyHeader;
        std::string authorization;
        std::string androidPackage;  // X-Android-Package
        std::string androidCert;     // X-Android-Cert
    };

    // Replies of the fetch endpoint: status, body and headers, settable by the tests.
    int fetchStatus = 200;
    std::string fetchBody = R"({"entries":{"ns_ad_click_protection_count":"9"},"state":"UPDATE"})";
    // Left empty, no Retry-After header is sent.
    std::string retryAfter;
    bool hangFetch = false;
    // Applies to new installations only; renewals always answer 604800 s, which is 7 days.
    std::string tokenExpiresIn = "604800s";
    int renewalStatus = 200;
    int collectStatus = 204;

    std::vector<Seen> installations, renewals, fetches, collects;

    // Returns a copy made under the lock, so a test can inspect it while requests still arrive. Do
    // not call it with the mutex held: it would deadlock.
    std::vector<Seen> seen(const std::vector<Seen>& list) {
        std::lock_guard lock(mutex);
        return list;
    }

    explicit FakeFirebase(LocalHttpServer& server) : server_(server) {
        // Captures only `this`, so the handlers can keep copies of it after the constructor
        // returns.
        auto record = [this](const httplib::Request& request, std::vector<Seen>& list) {
            Seen seen{request.path,
                      {},
                      nlohmann::json::parse(request.body, nullptr, false),
                      request.get_header_value("x-goog-api-key"),
                      request.get_header_value("Authorization"),
                      request.get_header_value("X-Android-Package"),
                      request.get_header_value("X-Android-Cert")};
            // Rebuilt from the decoded parameters: a=1 and b=2 give "a=1&b=2".
            for (const auto& [name, value] : request.params)
                seen.query += (seen.query.empty() ? "" : "&") + name + "=" + value;
            std::lock_guard lock(mutex);
            list.push_back(seen);
        };
        server.server.Post(
            R"(/v1/projects/([^/]+)/installations)",
            [this, record](const httplib::Request& request, httplib::Response& response) {
                record(request, installations);
                // Counted after recording, so the first installation gets fid1, refresh1 and
                // token1.
                const int n = int(seen(installations).size());
                response.set_content(
                    nlohmann::json{
                        {"name", "projects/p/installations/fid" + std::to_string(n)},
                        {"fid", "fid" + std::to_string(n)},
                        {"refreshToken", "refresh" + std::to_string(n)},
                        {"authToken",
                         {{"token", "token" + std::to_string(n)}, {"expiresIn", tokenExpiresIn}}}}
                        .dump(),
                    "application/json");
            });
        server.server.Post(
            R"(/v1/projects/([^/]+)/installations/([^/]+)/authTokens:generate)",
            [this, record](const httplib::Request& request, httplib::Response& response) {
                record(request, renewals);
                // A refused renewal is already recorded, so one failure followed by a success
                // yields "renewed2".
                if (renewalStatus != 200) {
                    response.status = renewalStatus;
                    return;
                }
                response.set_content(
                    nlohmann::json{{"token", "renewed" + std::to_string(seen(renewals).size())},
                                   {"expiresIn", "604800s"}}
                        .dump(),
                    "application/json");
            });
        server.server.Post(
            R"(/v1/projects/([^/]+)/namespaces/firebase:fetch)",
            [this, record](const httplib::Request& request, httplib::Response& response) {
                record(request, fetches);
                // The request is recorded before the wait, so a test can see it arrive while the
                // reply is held back.
                if (hangFetch) server_.waitUntilReleased();
                response.status = fetchStatus;
                if (!retryAfter.empty()) response.set_header("Retry-After", retryAfter);
                response.set_content(fetchBody, "application/json");
            });
        server.server.Post("/mp/collect", [this, record](const httplib::Request& request,
                                                         httplib::Response& response) {
            record(request, collects);
            response.status = collectStatus;
        });
    }

    // Guards the four lists only. Set the reply fields before sending the request they are meant
    // to shape.
    std::mutex mutex;

  private:
    LocalHttpServer& server_;
};
