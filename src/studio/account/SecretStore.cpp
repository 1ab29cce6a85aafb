/*
 * Keeps credentials in the desktop's secret service, one item per key, with the key as the "file"
 * attribute that the calls search by. `available` asks the session bus whether a service is
 * running; the other methods talk to it through libsecret's blocking calls. Failures are logged
 * with the library's own text and reported as false, and `take` frees the error on the way.
 */
#include "studio/account/SecretStore.h"

#include "Tulm/Core/Logger.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace Tulm::Studio {

namespace {

constexpr int kAnswerMilliseconds = 1000;

const SecretSchema* schema() {
    // Built once and kept for the whole run. The value initialisation leaves the attribute after
    // "file" without a name, which is how libsecret finds the end of the list.
    static const SecretSchema s = [] {
        SecretSchema made{};
        made.name = "dev.velmora.Studio.Credential";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"file", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &s;
}

// The error's text, freed.
std::string take(GError* error) {
    std::string text = error && error->message ? error->message : "";
    if (error) {
        g_error_free(error);
    }
    return text;
}

} // namespace

bool SecretStore::available() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without an address GLib would try to start a bus of its own (through X11): nothing answers then.
    if (!bus || !*bus) {
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        Logger::info("SecretStore::available() -> no session bus : {}", take(error));
        return false;
    }
    // The bus itself answers NameHasOwner and does not start the service for it, so a service that
    // is installed but not running counts as absent. The call consumes the floating argument
    // tuple.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        kAnswerMilliseconds, nullptr, &error);
    g_object_unref(connection);
    if (!reply) {
        Logger::info("SecretStore::available() -> the bus did not answer : {}", take(error));
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

bool SecretStore::store(const std::string& key, const std::string& text) {
    GError* error = nullptr;
    // An item already stored with the same attributes is updated, not doubled. The last null ends
    // the list of attribute pairs.
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Velmora sign-in",
                                                       text.c_str(), nullptr, &error, "file", key.c_str(), nullptr);
    if (!stored) {
        Logger::warn("SecretStore::store() -> refused : {}", take(error));
    }
    return stored;
}

bool SecretStore::lookup(const std::string& key, std::string& text, bool& found) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "file", key.c_str(), nullptr);
    // A null secret alone is ambiguous, since an absent item gives it too: only `error` tells a
    // failure. On failure `text` and `found` stay as the caller left them.
    if (error) {
        Logger::warn("SecretStore::lookup() -> no answer : {}", take(error));
        return false;
    }
    found = secret != nullptr;
    text = secret ? secret : "";
    secret_password_free(secret);
    return true;
}

bool SecretStore::clear(const std::string& key) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "file", key.c_str(), nullptr);
    // The call's own result is not used, as it is also false when there was nothing to remove;
    // clearing an absent item thus succeeds.
    if (error) {
        Logger::warn("SecretStore::clear() -> refused : {}", take(error));
        return false;
    }
    return true;
}

} // namespace Tulm::Studio
