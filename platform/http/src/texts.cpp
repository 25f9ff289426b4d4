// Texts of the error numbers the HTTP layer reports.
#include "plat/error.h"
#include "plat/http/http.h"

namespace plat::http::detail {

// Called once when the first session opens (a static registrar would be left out of programs
// that link this layer as an archive).
void registerErrorTexts() {
  {
    static const struct {
      Error code;
      const char* text;
    } kTexts[] = {
        {kTooLarge, "The data is larger than the allowed limit."},
        {kTimeout, "The request timed out."},
        {kInternalError, "An internal error occurred in the HTTP layer."},
        {kInvalidUrl, "The URL is invalid."},
        {kCancelled, "The operation was cancelled."},
        {kUnrecognizedScheme, "The URL does not use a recognized protocol."},
        {kNameNotResolved, "The server name could not be resolved."},
        {kCannotConnect, "A connection with the server could not be established."},
        {kConnectionAborted, "The connection with the server was ended abnormally."},
        {kInvalidCa, "The server's certificate is not trusted."},
        {kInvalidServerResponse, "The server returned an invalid or unrecognized response."},
        {kRedirectFailed, "The redirection failed."},
        {kSecureFailure, "An error occurred in the secure channel support."},
    };
    for (const auto& t : kTexts) plat::registerErrorText(t.code, t.text);
  }
}

}  // namespace plat::http::detail
