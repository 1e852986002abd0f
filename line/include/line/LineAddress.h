// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace line {

// Where a line's database is, as the user names it: a libpq connection string ("host=db dbname=line")
// or a URL ("postgresql://db/line"). It never carries a password: a command line is seen by every user
// of the computer (ps) and kept in shell histories, so the password comes from where libpq finds it
// (~/.pgpass, the file that PGPASSFILE names, or PGPASSWORD), and an address that carries one is
// refused. So the address may be shown in messages and output as it was given.
class LineAddress {
  public:
    // Throws LineError (LineFault::BadAddress) when libpq cannot parse the text, or it carries a
    // password or a client key's password.
    explicit LineAddress(std::string text);

    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace line
