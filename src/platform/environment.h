#pragma once

#include <QString>

#include <optional>

namespace corvane {

// What the application reads of its surroundings: environment variables, the
// working and temporary directories, and the path of its own executable.
class Environment
{
public:
    virtual ~Environment() = default;
    virtual std::optional<QString> variable(const QString &name) const = 0;
    virtual QString currentDirectory() const = 0;
    virtual QString temporaryDirectory() const = 0;
    // The running executable with symbolic links resolved.
    virtual QString executablePath() const = 0;
};

class SystemEnvironment final : public Environment
{
public:
    std::optional<QString> variable(const QString &name) const override;
    QString currentDirectory() const override;
    QString temporaryDirectory() const override;
    QString executablePath() const override;
};

} // namespace corvane
