/*
 * Parses the service's JSON answer and checks it field by field into typed values. decode wraps
 * each object in Fields, which matches keys by their camelCase form, and passes the values to
 * small readers that check the type. A reader that meets a bad value throws with the path to it,
 * and decode alone catches, so a caller gets either a complete answer or none. Fields only points
 * into the parsed document, which must outlive it.
 */
#include "ai/AIRearrangeResponse.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <map>
#include <stdexcept>

namespace mosaro {

namespace {

using nlohmann::json;

// Why the answer does not decode.
struct DecodeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The path tells where in the answer the problem is, as in: Expected a boolean at
// "steps[0].success". At the top level the path is empty and left out.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw DecodeFailure(path.empty() ? what : what + " at \"" + path + "\"");
}

// One JSON object with its keys in camelCase.
class Fields {
public:
    Fields(const json& object, std::string path) : path_(std::move(path)) {
        if (!object.is_object()) {
            fail(path_, "Expected an object");
        }
        // If two keys give the same camelCase name, the later one in the object's sorted order
        // wins: "targetPage" sorts before "target_page", so the latter is kept.
        for (auto it = object.begin(); it != object.end(); ++it) {
            fields_[AIRearrangeResponse::camelCaseKey(QString::fromStdString(it.key())).toStdString()] =
                &it.value();
        }
    }

    // Present and not null.
    const json* optional(const char* key) const {
        const auto it = fields_.find(key);
        return it == fields_.end() || it->second->is_null() ? nullptr : it->second;
    }
    // A null counts as present here and is then refused by the type check of the reader, so
    // "success": null fails with "Expected a boolean".
    const json& required(const char* key) const {
        const auto it = fields_.find(key);
        if (it == fields_.end()) {
            fail(path_, std::string("Missing key \"") + key + "\"");
        }
        return *it->second;
    }
    std::string path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

private:
    std::string path_;
    std::map<std::string, const json*> fields_;
};

QString text(const json& value, const std::string& path) {
    if (!value.is_string()) {
        fail(path, "Expected a string");
    }
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool boolean(const json& value, const std::string& path) {
    if (!value.is_boolean()) {
        fail(path, "Expected a boolean");
    }
    return value.get<bool>();
}

// Whole numbers are accepted too, so a confidence of 1 reads as 1.0. The range is not checked.
double number(const json& value, const std::string& path) {
    if (!value.is_number()) {
        fail(path, "Expected a number");
    }
    return value.get<double>();
}

// The parser stores non-negative integers as unsigned and negative ones as signed, hence two
// branches: -5 takes the first, 5 the second. 9223372036854775808 is one too large for qint64 and
// fails, as does 3.0, which is a floating-point value.
qint64 integer(const json& value, const std::string& path) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<qint64>();
    }
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())) {
        return qint64(value.get<std::uint64_t>());
    }
    fail(path, "Expected an integer");
}

// A page number: an integer a grid could have, negative or not. Anything
// beyond a 32-bit int is malformed, so later page arithmetic cannot overflow.
qint64 pageNumber(const json& value, const std::string& path) {
    const qint64 number = integer(value, path);
    // 3000000000 is refused here. 0 and -1 pass, and the appliers then turn them down through
    // isInRange.
    if (number < AIRearrangeResponse::lowestPageNumber || number > AIRearrangeResponse::highestPageNumber) {
        fail(path, "Page number out of range");
    }
    return number;
}

QList<qint64> integers(const json& value, const std::string& path) {
    if (!value.is_array()) {
        fail(path, "Expected an array");
    }
    QList<qint64> list;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The index goes into the path, as in "mutations.appIds[2]". One bad element fails the
        // whole answer instead of being dropped.
        list.append(integer(value[i], path + "[" + std::to_string(i) + "]"));
    }
    return list;
}

// Calls read only for a value that is present and not null. An empty array therefore gives a list
// that is set but empty, which differs from an absent one.
template <typename T, typename Read>
std::optional<T> optionalField(const Fields& fields, const char* key, Read read) {
    if (const json* value = fields.optional(key)) {
        return read(*value, fields.path(key));
    }
    return std::nullopt;
}

// Every field is optional, so {} decodes to changes with nothing set. Which fields an action needs
// is checked by its applier.
AIRearrangeResponse::Mutations readMutations(const json& value, const std::string& path) {
    const Fields fields(value, path);
    AIRearrangeResponse::Mutations m;
    m.appIds = optionalField<QList<qint64>>(fields, "appIds", integers);
    m.targetPage = optionalField<qint64>(fields, "targetPage", pageNumber);
    m.groupName = optionalField<QString>(fields, "groupName", text);
    m.page = optionalField<qint64>(fields, "page", pageNumber);
    m.order = optionalField<QString>(fields, "order", text);
    m.orderedAppIds = optionalField<QList<qint64>>(fields, "orderedAppIds", integers);
    m.newName = optionalField<QString>(fields, "newName", text);
    m.currentName = optionalField<QString>(fields, "currentName", text);
    return m;
}

AIRearrangeResponse::StepResult step(const json& value, const std::string& path) {
    const Fields fields(value, path);
    AIRearrangeResponse::StepResult s;
    s.action = text(fields.required("action"), fields.path("action"));
    s.success = boolean(fields.required("success"), fields.path("success"));
    s.confidence = number(fields.required("confidence"), fields.path("confidence"));
    s.reason = optionalField<QString>(fields, "reason", text);
    s.mutations = optionalField<AIRearrangeResponse::Mutations>(fields, "mutations", readMutations);
    return s;
}

std::vector<AIRearrangeResponse::StepResult> readSteps(const json& value, const std::string& path) {
    if (!value.is_array()) {
        fail(path, "Expected an array");
    }
    std::vector<AIRearrangeResponse::StepResult> list;
    // The steps keep the order of the answer.
    for (std::size_t i = 0; i < value.size(); ++i) {
        list.push_back(step(value[i], path + "[" + std::to_string(i) + "]"));
    }
    return list;
}

} // namespace

// Only an underscore changes the case of what follows, so "appIds" stays as it is. Several in a
// row act as one, a trailing one vanishes, and a leading one gives a capital: "_id" becomes "Id".
QString AIRearrangeResponse::camelCaseKey(const QString& snakeCase) {
    QString key;
    key.reserve(snakeCase.size());
    bool upper = false;
    for (const QChar c : snakeCase) {
        if (c == QLatin1Char('_')) {
            upper = true;
        } else {
            key.append(upper ? c.toUpper() : c);
            upper = false;
        }
    }
    return key;
}

std::optional<AIRearrangeResponse> AIRearrangeResponse::decode(const QByteArray& body, QString* error) {
    // Malformed JSON and DecodeFailure both derive from std::exception, so the one handler below
    // covers both and no exception for bad input leaves decode. error is written only on failure.
    try {
        const json document = json::parse(body.constBegin(), body.constEnd());
        const Fields fields(document, {});
        AIRearrangeResponse answer;
        answer.id = optionalField<QString>(fields, "id", text);
        answer.action = text(fields.required("action"), "action");
        answer.success = boolean(fields.required("success"), "success");
        answer.confidence = number(fields.required("confidence"), "confidence");
        answer.reason = optionalField<QString>(fields, "reason", text);
        answer.mutations = optionalField<Mutations>(fields, "mutations", readMutations);
        answer.steps = optionalField<std::vector<StepResult>>(fields, "steps", readSteps);
        return answer;
    } catch (const std::exception& e) {
        if (error) {
            *error = QString::fromUtf8(e.what());
        }
        return std::nullopt;
    }
}

} // namespace mosaro
