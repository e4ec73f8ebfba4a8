#include "CurrentGLContext.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <map>

namespace {

// One token per context or share group that some object has asked about. The
// token is dropped when the context (or group) is destroyed, which expires every
// Lifetime made from it. Kept on the heap so that contexts destroyed late in the
// program's exit still find it.
std::map<const QObject*, std::shared_ptr<const void>>& tokens() {
    static auto* map = new std::map<const QObject*, std::shared_ptr<const void>>;
    return *map;
}

std::shared_ptr<const void> tokenOf(QObject* object) {
    auto& map = tokens();
    const auto found = map.find(object);
    if (found != map.end()) return found->second;
    auto token = std::make_shared<const int>(0);
    map.emplace(object, token);
    QObject::connect(object, &QObject::destroyed, [object] { tokens().erase(object); });
    return token;
}

QObject* keyOf(QOpenGLContext* context, CurrentGLContext::Scope scope) {
    if (!context) return nullptr;
    if (scope == CurrentGLContext::Scope::Context) return context;
    return context->shareGroup();
}

QOpenGLContext* currentContext() {
    // Once the application object is gone (objects destroyed at exit) there is no context.
    return QCoreApplication::instance() ? QOpenGLContext::currentContext() : nullptr;
}

} // namespace

namespace CurrentGLContext {

const void* id() {
    return currentContext();
}

Lifetime lifetime(Scope scope) {
    QObject* key = keyOf(currentContext(), scope);
    if (!key) return {};
    return {tokenOf(key), key, scope};
}

bool isCurrent(const Lifetime& lifetime) {
    if (!lifetime.key || lifetime.alive.expired()) return false;
    return keyOf(currentContext(), lifetime.scope) == lifetime.key;
}

} // namespace CurrentGLContext
