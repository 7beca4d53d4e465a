// vxlSessionSettings.cpp - ALTER SESSION SET of the session's conversions.
#include "vxlSessionSettings.h"

#include "vxlCall.h"
#include "vxlDateTime.h"
#include "vxlSessionCore.h"
#include "vxlSessionFormats.h"
#include "vxlDbErrors.h"
#include "vxlStmtErrors.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

// Expands to two arguments, a code and a message, so it is only usable inside a call such as
// vxlError_set.
#define VXL_ERR_ALTER_SESSION_OPTION  2248, "invalid option for ALTER SESSION"
// The two %s take the setting's name and then its value, so each use must pass both after the
// macro, in that order.
#define VXL_ERR_NLS_SETTING           12705, "invalid value for %s: %s"

namespace {

struct Setting {
    std::string name;  // upper case
    std::string value; // a quoted text's characters, or a word in upper case
};

// Reads ALTER SESSION SET name = value [name = value ...] [;]; false for
// other text.
bool readSettings(const std::string &sql, std::vector<Setting> &settings)
{
    // The lambdas below share the cursor i: each moves it past what it reads, so the order of
    // their calls is the grammar.
    size_t i = 0, n = sql.size();
    auto blanks = [&] {
        while (i < n && std::isspace(static_cast<unsigned char>(sql[i])))
            i++;
    };
    auto word = [&](std::string &out) {
        blanks();
        size_t start = i;
        while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_'))
            i++;
        out.assign(sql, start, i - start);
        for (char &c : out)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return !out.empty();
    };
    // word() takes the whole run of letters, digits and underscores, so "ALTERX" is not taken for
    // ALTER.
    std::string w;
    if (!word(w) || w != "ALTER" || !word(w) || w != "SESSION" || !word(w) || w != "SET")
        return false;
    for (;;) {
        blanks();
        // A semicolon ends the text only when nothing but blanks follows it. Success needs at
        // least one setting, which lets callers use front() on the result.
        if (i == n || (sql[i] == ';' && sql.find_first_not_of(" \t\r\n", i + 1) == std::string::npos))
            return !settings.empty();
        Setting setting;
        if (!word(setting.name))
            return false;
        blanks();
        if (i == n || sql[i++] != '=')
            return false;
        blanks();
        if (i < n && sql[i] == '\'') {
            // Two quotes in a row stand for one: 'a''b' gives a'b. A single quote closes the text,
            // and reaching the end before it fails the whole statement.
            for (i++;; i++) {
                if (i >= n)
                    return false;
                if (sql[i] == '\'' && (i + 1 >= n || sql[i + 1] != '\''))
                    break;
                if (sql[i] == '\'')
                    i++;
                setting.value += sql[i];
            }
            i++;
        } else if (!word(setting.value)) {
            return false;
        }
        settings.push_back(std::move(setting));
    }
}

// Applies one setting to `formats`; the error of a value that is not valid.
int apply(VXLError *error, const Setting &setting, VxlSessionFormats &formats)
{
    const char *name = setting.name.c_str();
    const std::string &value = setting.value;
    std::string *picture = setting.name == "NLS_DATE_FORMAT"           ? &formats.date
                           : setting.name == "NLS_TIMESTAMP_FORMAT"    ? &formats.timestamp
                           : setting.name == "NLS_TIMESTAMP_TZ_FORMAT" ? &formats.timestampTz
                                                                       : nullptr;
    // The picture is tried out by writing a fixed sample, and stored only if that works.
    if (picture) {
        // A picture that writes a value reads one too.
        VxlZonedFields sample;
        sample.fields = {2000, 1, 1, 0, 0, 0, 0};
        sample.hasOffset = true;
        VxlErrorRecord failure;
        std::string written;
        // An empty picture is refused before the writer runs, so failure holds no code and the
        // general NLS error is raised. Otherwise the writer's own error is copied to the handle.
        if (value.empty() || vxlDateFormat_write(failure, sample, value, written) != VXL_SUCCESS) {
            if (auto *self = vxlHandle_as<VXLError>(error); self && failure.code)
                self->errors = failure;
            return failure.code ? VXL_ERROR : vxlError_set(error, VXL_ERR_NLS_SETTING, name, "''");
        }
        *picture = value;
        return VXL_SUCCESS;
    }
    if (setting.name == "NLS_NUMERIC_CHARACTERS") {
        // strchr also finds the terminating zero, so a NUL character is refused along with the
        // four signs.
        auto usable = [](char c) {
            return !std::isdigit(static_cast<unsigned char>(c)) && !std::isspace(static_cast<unsigned char>(c)) &&
                   !std::strchr("+-<>", c) && static_cast<unsigned char>(c) < 0x80;
        };
        // Size counts bytes, so a two-byte UTF-8 character gets this far and is refused by the
        // 0x80 test. With ",." the comma becomes the decimal character and the point the group
        // separator.
        if (value.size() != 2 || value[0] == value[1] || !usable(value[0]) || !usable(value[1]))
            return vxlError_set(error, VXL_ERR_NLS_SETTING, name, value.c_str());
        formats.decimal = value[0];
        formats.group = value[1];
        return VXL_SUCCESS;
    }
    if (setting.name == "TIME_ZONE") {
        // Case is ignored because a quoted value keeps its case, while a bare word arrives in
        // upper case.
        if (strcasecmp(value.c_str(), "LOCAL") == 0 || strcasecmp(value.c_str(), "DBTIMEZONE") == 0) {
            formats.fixedZone = false;
            return VXL_SUCCESS;
        }
        int minutes = 0;
        // An offset has to be quoted to get here: word() stops at a sign or colon, so an unquoted
        // +05:30 already fails in readSettings.
        if (vxlTimeZone_parse(value.data(), value.size(), &minutes) != VxlTimeZoneStatus::ok)
            return vxlError_set(error, VXL_ERR_NLS_SETTING, name, value.c_str());
        formats.fixedZone = true;
        formats.zoneMinutes = minutes;
        return VXL_SUCCESS;
    }
    // CURRENT_SCHEMA ends here too when it follows another setting, since vxlSessionSettings_is
    // looks at the first name only.
    return vxlError_set(error, VXL_ERR_ALTER_SESSION_OPTION);
}

} // namespace

bool vxlSessionSettings_is(const std::string &sql)
{
    std::vector<Setting> settings;
    return readSettings(sql, settings) && settings.front().name != "CURRENT_SCHEMA";
}

int vxlSessionSettings_run(VxlCall &call, const std::string &sql)
{
    std::vector<Setting> settings;
    if (!readSettings(sql, settings))
        return vxlError_set(call.error(), VXL_ERR_INVALID_SQL);
    // Settings are applied to a copy, in order, so a later one of the same name wins. The session
    // gets the copy only after the last one succeeds.
    VxlSessionFormats changed = call.session().formats();
    for (const Setting &setting : settings)
        if (apply(call.error(), setting, changed) != VXL_SUCCESS)
            return VXL_ERROR;
    call.session().formats() = changed;
    return VXL_SUCCESS;
}
