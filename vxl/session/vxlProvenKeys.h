// vxlProvenKeys.h - the memory, per database and process, of passwords
// already proven for a user, so that a repeated logon costs a catalog read
// instead of a full password derivation.
//
// Nothing here can give a password back: the memory holds, per user, a MAC
// of the user's name and password under a random secret of its own (the
// proof) and a MAC of the stored hash the password was proven against. A
// logon is proven from memory only when both match, compared in constant
// time; a changed hash (a new password, a re-hash, a user dropped and made
// again, even by another process) therefore never matches an old entry.
// The catalog also forgets a user's entry whenever it gives the user a new
// password, adds or drops the user (a re-hash at logon replaces it), and
// the whole memory goes, wiped, with its database's record when the
// database is dropped.
#ifndef VXL_PROVEN_KEYS_H
#define VXL_PROVEN_KEYS_H

#include "vxlCatalog.h"
#include "vxlPassword.h"

#include <map>
#include <mutex>
#include <string>

class VxlProvenKeys {
public:
    VxlProvenKeys();
    ~VxlProvenKeys();
    VxlProvenKeys(const VxlProvenKeys &) = delete;
    VxlProvenKeys &operator=(const VxlProvenKeys &) = delete;

    // The proof of a password for a user (catalog name). Without a secret
    // (the system gave no random bytes) the memory stays empty.
    VxlKey proof(const std::string &user, const VxlSecret &password) const;

    // True when `proof` was remembered for the user and the hash the
    // catalog holds now.
    bool proven(const VxlUserRecord &user, const VxlKey &proof) const;

    // Remembers that `proof` was proven against the user's current hash,
    // in place of what was remembered for the user before.
    void remember(const VxlUserRecord &user, const VxlKey &proof);

    // Forgets what was remembered for a user.
    void forget(const std::string &user);

private:
    struct Entry {
        VxlKey proof;
        VxlKey record;
    };

    VxlKey recordTag(const VxlUserRecord &user) const;

    bool hasSecret_ = false;
    VxlKey secret_{};
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

#endif // VXL_PROVEN_KEYS_H
