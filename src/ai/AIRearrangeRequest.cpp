/*
 * Turns a rearrange request into the JSON bytes that are sent. encode builds the document from the
 * inside out: applications into lists, lists into groups and pages, pages into the grid. The
 * helpers keep no state and leave the request unchanged.
 */
#include "ai/AIRearrangeRequest.h"

#include <nlohmann/json.hpp>

namespace mosaro {

namespace {

using nlohmann::json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

json appJson(const AIRearrangeRequest::AIApp& app) {
    return json{{"id", app.id}, {"name", utf8(app.name)}, {"bundle", utf8(app.bundle)}};
}

// Starts from an explicit array so that an empty page or group is written as [] and not as null.
json appsJson(const std::vector<AIRearrangeRequest::AIApp>& apps) {
    json list = json::array();
    for (const auto& app : apps) {
        list.push_back(appJson(app));
    }
    return list;
}

json pageJson(const AIRearrangeRequest::AIPage& page) {
    json object{{"page", page.page}, {"apps", appsJson(page.apps)}};
    if (page.title) {
        object["title"] = utf8(*page.title);
    }
    // Groups that are present but empty are written as []; only absent ones leave the key out.
    if (page.groups) {
        json groups = json::array();
        for (const auto& group : *page.groups) {
            groups.push_back(
                json{{"id", group.id}, {"name", utf8(group.name)}, {"apps", appsJson(group.apps)}});
        }
        object["groups"] = std::move(groups);
    }
    return object;
}

} // namespace

QByteArray AIRearrangeRequest::encode() const {
    json pages = json::array();
    for (const auto& page : grid.pages) {
        pages.push_back(pageJson(page));
    }
    json body{{"instruction", utf8(instruction)},
              {"grid", json{{"pages", std::move(pages)}}},
              {"maxItemsPerPage", maxItemsPerPage}};
    // Added only when set, so the key is left out and not sent as null.
    if (currentPage) {
        body["currentPage"] = *currentPage;
    }
    // QString always converts to valid UTF-8, so dumping cannot throw.
    return QByteArray::fromStdString(body.dump());
}

} // namespace mosaro
