#pragma once

// A loopback HTTP server on its own thread that records every request and
// answers from a table of paths, each answer after its delay.

#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mosaro::test {

class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
        std::string contentType;
    };
    // The handler fills this by position, so status and body have to stay the first two fields.
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        std::string location = {}; // a Location header, when not empty
        int delayMs = 0;           // how long the answer waits
    };

    explicit LoopbackServer(std::map<std::string, Reply> replies = {}) : replies_(std::move(replies)) {
        const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            // The answer for paths missing from the table; such requests are recorded all the
            // same.
            Reply reply{404, "not found"};
            {
                // Held only to record the request and copy the reply. The delay comes after it is
                // released, so a slow answer holds up neither requests() nor other handlers.
                std::lock_guard lock(mutex_);
                requests_.push_back({req.method, req.path, req.body, req.get_header_value("Content-Type")});
                if (auto it = replies_.find(req.path); it != replies_.end()) {
                    reply = it->second;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
            res.status = reply.status;
            if (!reply.location.empty()) {
                res.set_header("Location", reply.location);
            }
            res.set_content(reply.body, reply.contentType.c_str());
        };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        // Bound before the thread starts, so the port is known to url() without waiting. The
        // listening call blocks until the server is stopped and therefore gets its own thread.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::yield(); // until it accepts
        }
    }
    ~LoopbackServer() {
        // Stopping comes first, as it lets the listening call return; the join would otherwise
        // wait forever. Joining here also keeps the thread from using members that are being
        // destroyed.
        server_.stop();
        thread_.join();
    }

    QString url(const QString& path = {}) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    // Returns a copy, since a handler may add to the list while the caller reads it.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    httplib::Server server_;
    std::map<std::string, Reply> replies_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    int port_ = 0;
    std::thread thread_;
};

} // namespace mosaro::test
