#pragma once

#include <exception>
#include <string>

namespace markhaul {

// Root of the failures that leave the run and reach the window's exception boundary.
// The description is what the user reads in the stop box, so it must stand on its own.
// Unlike MFC's, it is a std::exception holding its text, with no ReportError or Delete.
class CException : public std::exception {
public:
    explicit CException(std::string description);

    const char* what() const noexcept override { return m_strDescription.c_str(); }
    const std::string& GetErrorMessage() const noexcept { return m_strDescription; }
    // Adds a paragraph, so that what else went wrong reaches the user in the same report.
    void AddDetail(const std::string& paragraph);

private:
    std::string m_strDescription;
};

} // namespace markhaul
