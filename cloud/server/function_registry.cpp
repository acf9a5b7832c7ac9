/*
 * Keeps the cloud functions in a map sorted by name, refusing incomplete or duplicate entries when
 * they are added.
 */
#include "cloud/server/function_registry.h"

#include <stdexcept>

namespace cloud {

void FunctionRegistry::add(CloudFunction function) {
    // Copied first, because function is moved from below and the error message still needs the
    // name.
    const QString name = function.name;
    if (name.isEmpty() || !function.run) throw std::logic_error("a cloud function needs a name and a body");
    if (!functions_.emplace(name, std::move(function)).second)
        throw std::logic_error("cloud function registered twice: " + name.toStdString());
}

// Gives null for an unknown name. The pointer stays valid when more functions are added, since
// std::map does not move its entries.
const CloudFunction* FunctionRegistry::find(const QString& name) const {
    const auto it = functions_.find(name);
    return it == functions_.end() ? nullptr : &it->second;
}

QStringList FunctionRegistry::names() const {
    QStringList out;
    for (const auto& [name, f] : functions_) out << name;
    return out;
}

}  // namespace cloud
