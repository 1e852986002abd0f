// SPDX-License-Identifier: MIT
#include "srec/ImageFileError.h"

namespace srec {

namespace {

std::string messageOf(const std::string& fileName, std::size_t line, const std::string& problem,
                      const std::string& remedy) {
    std::string message = fileName;
    if (line != 0) {
        message += ", line " + std::to_string(line);
    }
    return message + ": " + problem + ". " + remedy;
}

}  // namespace

ImageFileError::ImageFileError(const std::string& fileName, std::size_t line, const std::string& problem,
                               const std::string& remedy)
    : FileError(messageOf(fileName, line, problem, remedy)), fileName_(fileName), line_(line) {}

}  // namespace srec
