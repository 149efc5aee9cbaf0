#pragma once

#include "platform/keychainstore.h"

/// The desktop keychain with two faults a test can switch on: reads that
/// fail (a locked keyring, a refused prompt) and no keychain at all.
class TestKeychain : public KeychainStore
{
public:
    using KeychainStore::KeychainStore;

    bool failReads = false;
    bool missing = false;

    Read read(const QString &key) const override
    {
        if (failReads)
            return {Read::Status::Failed, {}};
        return missing ? Read{} : KeychainStore::read(key);
    }
    bool available() const override { return !missing && KeychainStore::available(); }
};
