// The documents exchanged with the rearrangement service.

#include "ai/AIAPIClient.h"
#include "ai/AIRearrangeRequest.h"
#include "ai/AIRearrangeResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace mosaro {
namespace {

using Response = AIRearrangeResponse;

// A function that returns a value cannot use the ASSERT macros, so a parse error is recorded as a
// failure and the caller goes on with an empty object.
QJsonObject parsed(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body.toStdString();
    return document.object();
}

TEST(AIWireFormat, ASnakeCaseAnswerDecodesEveryField) {
    // Carries a value for each field the decoder knows, plus one unknown key, which must be passed
    // over without failing the answer.
    const QByteArray body = R"({
        "id": "run-7", "action": "compound", "success": true, "confidence": 0.75, "reason": "Done",
        "extra_key": {"ignored": [1, 2]},
        "mutations": {"app_ids": [3, 4], "target_page": 2, "group_name": "Games", "page": 1,
                      "order": "category", "ordered_app_ids": [9, 8], "new_name": "Work", "current_name": "Old"},
        "steps": [{"action": "move_to_page", "success": false, "confidence": 1, "reason": "full",
                   "mutations": {"app_ids": [5], "target_page": 3}},
                  {"action": "ungroup", "success": true, "confidence": 0.5}]
    })";
    QString error;
    const auto answer = Response::decode(body, &error);
    ASSERT_TRUE(answer) << error.toStdString();

    Response expected;
    expected.id = QStringLiteral("run-7");
    expected.action = QStringLiteral("compound");
    expected.success = true;
    expected.confidence = 0.75;
    expected.reason = QStringLiteral("Done");
    // Filled by position: app ids, target page, group name, page, order, ordered app ids, new
    // name, current name. The two page numbers differ, 2 and 1, so swapping them would be noticed.
    expected.mutations = Response::Mutations{QList<qint64>{3, 4},        2,
                                             QStringLiteral("Games"),    1,
                                             QStringLiteral("category"), QList<qint64>{9, 8},
                                             QStringLiteral("Work"),     QStringLiteral("Old")};
    Response::Mutations stepChange;
    stepChange.appIds = QList<qint64>{5};
    stepChange.targetPage = 3;
    // Steps keep their order, and one the service marked as failed is still decoded; leaving it
    // out is left to the code that runs the steps. The second step has neither reason nor
    // mutations, so both stay absent.
    expected.steps = std::vector<Response::StepResult>{
        {QStringLiteral("move_to_page"), false, 1.0, QStringLiteral("full"), stepChange},
        {QStringLiteral("ungroup"), true, 0.5, std::nullopt, std::nullopt}};
    EXPECT_EQ(*answer, expected);
}

TEST(AIWireFormat, MissingAndNullOptionalsAreBothAbsent) {
    // The same answer twice, once with the optional keys left out and once with them set to null.
    // Code that uses the answer need not tell the two apart.
    for (const QByteArray& body : {QByteArray(R"({"action":"remove","success":true,"confidence":1})"),
                                   QByteArray(R"({"id":null,"action":"remove","success":true,"confidence":1,
                                     "reason":null,"mutations":null,"steps":null})")}) {
        SCOPED_TRACE(body.toStdString());
        const auto answer = Response::decode(body);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->id);
        EXPECT_FALSE(answer->reason);
        EXPECT_FALSE(answer->mutations);
        EXPECT_FALSE(answer->steps);
    }
    const auto inner = Response::decode(
        R"({"action":"remove","success":true,"confidence":1,"mutations":{"app_ids":null,"group_name":null}})");
    ASSERT_TRUE(inner && inner->mutations);
    // An object whose keys are all null is still an object: mutations is present and equal to an
    // empty one, whereas "mutations": null above leaves it absent.
    EXPECT_EQ(*inner->mutations, Response::Mutations{});
}

TEST(AIWireFormat, AMissingOrMistypedFieldFailsTheWholeAnswer) {
    // Required are action, success and confidence. Types are strict, so 1 does not pass for true
    // nor "0.5" for a number, and a single bad value deep in a step fails the whole answer instead
    // of dropping that step. The page beyond 64 bits is 2^64 - 1, while a signed 64-bit integer
    // ends at 2^63 - 1.
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"missing action", R"({"success":true,"confidence":1})"},
        {"missing success", R"({"action":"remove","confidence":1})"},
        {"missing confidence", R"({"action":"remove","success":true})"},
        {"null required field", R"({"action":"remove","success":null,"confidence":1})"},
        {"action as number", R"({"action":3,"success":true,"confidence":1})"},
        {"success as text", R"({"action":"remove","success":"true","confidence":1})"},
        {"success as number", R"({"action":"remove","success":1,"confidence":1})"},
        {"confidence as text", R"({"action":"remove","success":true,"confidence":"0.5"})"},
        {"id as number", R"({"id":5,"action":"remove","success":true,"confidence":1})"},
        {"fractional app id",
         R"({"action":"remove","success":true,"confidence":1,"mutations":{"app_ids":[1.5]}})"},
        {"app id as text",
         R"({"action":"remove","success":true,"confidence":1,"mutations":{"app_ids":["1"]}})"},
        {"app ids not a list",
         R"({"action":"remove","success":true,"confidence":1,"mutations":{"app_ids":7}})"},
        {"page beyond 64 bits",
         R"({"action":"rename_page","success":true,"confidence":1,"mutations":{"page":18446744073709551615}})"},
        {"mutations as text", R"({"action":"remove","success":true,"confidence":1,"mutations":"x"})"},
        {"step without success", R"({"action":"compound","success":true,"confidence":1,
                                     "steps":[{"action":"remove","confidence":1}]})"},
        {"step mutations mistyped", R"({"action":"compound","success":true,"confidence":1,
            "steps":[{"action":"remove","success":true,"confidence":1,"mutations":{"new_name":4}}]})"},
        {"steps as object", R"({"action":"compound","success":true,"confidence":1,"steps":{}})"},
        {"not an object", R"(["action","remove"])"},
        {"not JSON", "<html>busy</html>"},
        {"empty body", ""},
        {"truncated", R"({"action":"remove","success":true,)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(Response::decode(c.body, &error));
        // A failed decode has to say why, as the text is all a caller has to log.
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(AIWireFormat, PageNumbersMustFitAnInt) {
    // Kept as text so that the digits reach the decoder exactly as written. The limits are those
    // of a 32-bit int, -2147483648 to 2147483647, with one value on either side of each. The check
    // is about range alone: -1 and 0 decode although pages count from 1.
    const struct {
        const char* number;
        bool decodes;
    } cases[] = {
        {"-9223372036854775808", false},
        {"-2147483649", false},
        {"-2147483648", true},
        {"-1", true},
        {"0", true},
        {"21", true}, // a page no grid has: the appliers refuse it
        {"2147483647", true},
        {"2147483648", false},
        {"9223372036854775807", false},
    };
    // Each place a page number may stand.
    const char* shapes[] = {
        R"({"action":"move_to_page","success":true,"confidence":1,"mutations":{"app_ids":[1],"target_page":%1}})",
        R"({"action":"sort_page","success":true,"confidence":1,"mutations":{"page":%1}})",
        R"({"action":"compound","success":true,"confidence":1,"steps":[
            {"action":"create_group","success":true,"confidence":1,"mutations":{"app_ids":[1],"target_page":%1}}]})",
    };
    for (const auto& c : cases) {
        for (const char* shape : shapes) {
            // %1 is replaced as plain text before parsing, so with nine numbers and three shapes
            // 27 bodies are tried.
            const QByteArray body = QString::fromLatin1(shape).arg(QLatin1String(c.number)).toUtf8();
            SCOPED_TRACE(body.toStdString());
            QString error;
            const auto answer = Response::decode(body, &error);
            EXPECT_EQ(answer.has_value(), c.decodes);
            if (!c.decodes) {
                // Just the start of the message is compared, because what follows names the place,
                // which differs from shape to shape.
                EXPECT_TRUE(error.startsWith(QStringLiteral("Page number out of range at ")))
                    << error.toStdString();
            }
        }
    }
}

TEST(AIWireFormat, KeysAreConvertedFromSnakeCase) {
    // An underscore is dropped and the letter after it becomes a capital. Two in a row act like
    // one, so "target__page" gives "targetPage", and "a_b_c" gives "aBC". Without underscores a
    // key stays as it is.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"app_ids", "appIds"}, {"ordered_app_ids", "orderedAppIds"}, {"action", "action"},
                 {"appIds", "appIds"},  {"target__page", "targetPage"},       {"a_b_c", "aBC"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Response::camelCaseKey(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    }
    // A key already in camelCase matches too.
    const auto answer = Response::decode(
        R"({"action":"move_to_page","success":true,"confidence":1,"mutations":{"targetPage":4}})");
    ASSERT_TRUE(answer && answer->mutations);
    EXPECT_EQ(answer->mutations->targetPage, 4);
}

TEST(AIWireFormat, TheRequestIsCompactCamelCaseWithoutNulls) {
    AIRearrangeRequest request;
    request.instruction = QStringLiteral("put \"games\" together");
    request.maxItemsPerPage = 35;
    // The group's application has a null QString as its bundle. It must go out as an empty string,
    // since leaving the key out or writing null would change the form of the document.
    AIRearrangeRequest::AIPage first{
        1,
        QStringLiteral("Work"),
        {{10, QStringLiteral("Mail"), QStringLiteral("com.mail")}},
        std::vector<AIRearrangeRequest::AIGroup>{
            {20, QStringLiteral("Games"), {{21, QStringLiteral("Chess"), QString()}}}}};
    // Without a title or groups these keys are left out altogether, while the empty list of
    // applications stays as [].
    AIRearrangeRequest::AIPage second{2, std::nullopt, {}, std::nullopt};
    request.grid.pages = {first, second};

    const QByteArray body = request.encode();
    EXPECT_FALSE(body.contains('\n'));
    // These searches work because none of the names or the instruction contains a colon with a
    // space or the word null. Sample text added here has to keep to that.
    EXPECT_FALSE(body.contains(": "));
    EXPECT_FALSE(body.contains("null"));
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "instruction": "put \"games\" together", "maxItemsPerPage": 35,
        "grid": {"pages": [
            {"page": 1, "title": "Work", "apps": [{"id": 10, "name": "Mail", "bundle": "com.mail"}],
             "groups": [{"id": 20, "name": "Games", "apps": [{"id": 21, "name": "Chess", "bundle": ""}]}]},
            {"page": 2, "apps": []}]}})")
                                     .object();
    // Compared as parsed objects, so the order of the keys is free. currentPage was not set, and
    // the expected object without that key shows that it is left out.
    EXPECT_EQ(parsed(body), expected);

    request.currentPage = 2;
    EXPECT_EQ(parsed(request.encode()).value(QStringLiteral("currentPage")).toInteger(), 2);
}

TEST(AIWireFormat, TheOutcomeReportCarriesAReasonOnlyWhenGiven) {
    const QByteArray plain = AIAPIClient::outcomeBody(QStringLiteral("accepted"), std::nullopt);
    // Comparing the whole object proves that the reason key is missing, not merely empty or null.
    EXPECT_EQ(parsed(plain), (QJsonObject{{QStringLiteral("outcome"), QStringLiteral("accepted")}}));
    const QByteArray withReason =
        AIAPIClient::outcomeBody(QStringLiteral("failed_to_apply"), QStringLiteral("Page 2 is full"));
    EXPECT_EQ(parsed(withReason),
              (QJsonObject{{QStringLiteral("outcome"), QStringLiteral("failed_to_apply")},
                           {QStringLiteral("reason"), QStringLiteral("Page 2 is full")}}));
    // The report is compact like the request, and its texts are chosen without a colon so that the
    // search can tell.
    EXPECT_FALSE(withReason.contains(": "));
}

} // namespace
} // namespace mosaro
