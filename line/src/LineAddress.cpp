// SPDX-License-Identifier: MIT
#include "line/LineAddress.h"

#include <libpq-fe.h>

#include <memory>

#include "line/LineError.h"

namespace line {
namespace {

// The keywords of libpq that hold a secret, and where the secret belongs instead.
struct Secret {
    const char* keyword;
    const char* instead;
};
// PQconninfoParse reads both connection strings and URLs into the same keywords, so this check
// catches a password given either way.
constexpr Secret kSecrets[] = {
    {"password",
     "put it into ~/.pgpass (or the file that PGPASSFILE names), a line HOST:PORT:DATABASE:USER:PASSWORD "
     "in a file that only you may read (chmod 600)"},
    {"sslpassword", "keep the client key without a password, in a file that only you may read (chmod 600)"},
};

// libpq's parse errors end in a newline, which would otherwise split the message.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

LineAddress::LineAddress(std::string text) : text_(std::move(text)) {
    // A blank text is refused here, before libpq parses it. The check counts only spaces and tabs
    // as blank.
    if (text_.find_first_not_of(" \t") == std::string::npos) {
        throw LineError(LineFault::BadAddress,
                        "the line's database is named by a postgresql:// URL or a libpq connection string, "
                        "not an empty value");
    }
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(text_.c_str(), &error), &PQconninfoFree);
    // A null result with no error text means libpq ran out of memory. Any error text libpq gave
    // must be freed with PQfreemem.
    if (!options) {
        const std::string reason = error != nullptr ? trimmed(error) : "out of memory";
        PQfreemem(error);
        // Not repeated: a text that does not parse may still hold a password.
        throw LineError(LineFault::BadAddress, "the line's address does not parse: " + reason +
                                                   " (give a postgresql://HOST/DATABASE URL or a "
                                                   "connection string such as 'host=HOST dbname=DATABASE')");
    }
    // The option array ends at a null keyword. PQconninfoParse gives values only to keywords the
    // text set, so a non-null val means the address carries that secret.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        for (const Secret& secret : kSecrets) {
            if (option->val != nullptr && std::string(option->keyword) == secret.keyword) {
                // The text itself is not repeated: it holds the secret.
                throw LineError(LineFault::BadAddress,
                                std::string("the line's address carries a ") + secret.keyword +
                                    ", which every user of this computer can see on a command line and "
                                    "which shell histories keep: remove it from the address and " +
                                    secret.instead);
            }
        }
    }
}

}  // namespace line
