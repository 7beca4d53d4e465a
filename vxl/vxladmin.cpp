// vxladmin - creates databases of the embedded database and adds users.
//
//   vxladmin create NAME USER [--server-version V] [--user NAME[:PRIVILEGES]]...
//   vxladmin add-user NAME USER[:PRIVILEGES]
//   vxladmin drop NAME
//
// NAME is a connect string: the file NAME.db in the data directory
// (VXL_DATA_DIR). The first user of a new database holds every privilege;
// PRIVILEGES are a comma-separated list of sysdba, sysoper, sysasm,
// sysbackup, sysdg, syskm, sysrac and useradmin. Passwords never come from
// the command line: the first user's from VXL_PASSWORD, each further
// user's from VXL_PASSWORD_<USER> (the user name in upper case). A create
// makes the database with all its users or not at all. A drop deletes the
// database's files, and is refused while any process has the database open.
#include "vxl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct Privilege {
    const char *name;
    uint32_t bit;
};

constexpr Privilege PRIVILEGES[] = {
    {"sysdba", VXL_PRIV_SYSDBA},       {"sysoper", VXL_PRIV_SYSOPER},
    {"sysasm", VXL_PRIV_SYSASM},       {"sysbackup", VXL_PRIV_SYSBACKUP},
    {"sysdg", VXL_PRIV_SYSDG},         {"syskm", VXL_PRIV_SYSKM},
    {"sysrac", VXL_PRIV_SYSRAC},       {"useradmin", VXL_PRIV_USER_ADMIN},
};

struct User {
    std::string name;
    uint32_t privileges = 0;
};

int usage()
{
    std::fputs("usage: vxladmin create NAME USER [--server-version V] [--user NAME[:PRIVILEGES]]...\n"
               "       vxladmin add-user NAME USER[:PRIVILEGES]\n"
               "       vxladmin drop NAME   (refused while any process has NAME open)\n"
               "passwords: VXL_PASSWORD for the first user, VXL_PASSWORD_<USER> for others\n",
               stderr);
    return 2;
}

bool parseUser(const std::string &text, User &user)
{
    size_t colon = text.find(':');
    user.name = text.substr(0, colon);
    if (user.name.empty())
        return false;
    if (colon == std::string::npos)
        return true;
    std::string list = text.substr(colon + 1) + ",";
    for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos;
         start = comma + 1) {
        std::string name = list.substr(start, comma - start);
        bool known = false;
        for (const Privilege &privilege : PRIVILEGES)
            if (strcasecmp(privilege.name, name.c_str()) == 0) {
                user.privileges |= privilege.bit;
                known = true;
            }
        if (!known)
            return false;
    }
    return true;
}

// The password of a further user, from VXL_PASSWORD_<USER>.
const char *passwordOf(const std::string &user, std::string &variable)
{
    variable = "VXL_PASSWORD_";
    for (char c : user)
        variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::getenv(variable.c_str());
}

class Admin {
public:
    bool open()
    {
        return VXLEnvNlsCreate(&env_, VXL_MODE_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0,
                               nullptr, VXL_CHARSET_UTF8, VXL_CHARSET_UTF8) == VXL_SUCCESS &&
               VXLHandleAlloc(env_, reinterpret_cast<void **>(&error_), VXL_HTYPE_ERROR, 0,
                              nullptr) == VXL_SUCCESS;
    }
    ~Admin()
    {
        if (env_)
            VXLHandleFree(env_, VXL_HTYPE_ENV);
    }

    // Reports the failure of a call; false when it failed.
    bool check(int result)
    {
        if (result == VXL_SUCCESS)
            return true;
        char message[4096] = {};
        int32_t code = 0;
        VXLErrorGet(error_, 1, nullptr, &code, message, sizeof message, VXL_HTYPE_ERROR);
        std::fprintf(stderr, "vxladmin: %s\n", message);
        return false;
    }

    bool create(const std::string &name, const std::vector<VXLNewUser> &users,
                const std::string &version)
    {
        return check(VXLDatabaseCreateUsers(env_, error_, name.data(), length(name), users.data(),
                                            static_cast<uint32_t>(users.size()), version.data(),
                                            length(version), 0));
    }
    bool addUser(const std::string &name, const User &user, const char *password)
    {
        return check(VXLDatabaseUserCreate(env_, error_, name.data(), length(name),
                                           user.name.data(), length(user.name), password,
                                           length(password), user.privileges));
    }
    bool drop(const std::string &name)
    {
        return check(VXLDatabaseDrop(env_, error_, name.data(), length(name), 0));
    }

    static uint32_t length(const std::string &text) { return static_cast<uint32_t>(text.size()); }
    static uint32_t length(const char *text) { return static_cast<uint32_t>(std::strlen(text)); }

private:
    VXLEnv *env_ = nullptr;
    VXLError *error_ = nullptr;
};

const char *requirePassword(const char *variable, const char *value)
{
    if (!value || !*value)
        std::fprintf(stderr, "vxladmin: %s is not set\n", variable);
    return value && *value ? value : nullptr;
}

int create(Admin &admin, const std::vector<std::string> &args)
{
    if (args.size() < 2)
        return usage();
    std::string version;
    std::vector<User> users;
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage();
        User user;
        if (args[i] == "--server-version")
            version = args[i + 1];
        else if (args[i] == "--user" && parseUser(args[i + 1], user))
            users.push_back(user);
        else
            return usage();
    }
    const char *password = requirePassword("VXL_PASSWORD", std::getenv("VXL_PASSWORD"));
    if (!password)
        return 1;
    std::vector<VXLNewUser> all = {
        {args[1].data(), Admin::length(args[1]), password, Admin::length(password), 0}};
    for (const User &user : users) {
        std::string variable;
        const char *further = passwordOf(user.name, variable);
        if (!requirePassword(variable.c_str(), further))
            return 1;
        all.push_back({user.name.data(), Admin::length(user.name), further,
                       Admin::length(further), user.privileges});
    }
    return admin.create(args[0], all, version) ? 0 : 1;
}

int addUser(Admin &admin, const std::vector<std::string> &args)
{
    User user;
    if (args.size() != 2 || !parseUser(args[1], user))
        return usage();
    std::string variable;
    const char *password = passwordOf(user.name, variable);
    if (!requirePassword(variable.c_str(), password))
        return 1;
    return admin.addUser(args[0], user, password) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    Admin admin;
    if (!admin.open()) {
        std::fputs("vxladmin: cannot create an environment\n", stderr);
        return 1;
    }
    if (command == "create")
        return create(admin, args);
    if (command == "add-user")
        return addUser(admin, args);
    if (command == "drop")
        return args.size() == 1 ? (admin.drop(args[0]) ? 0 : 1) : usage();
    return usage();
}
