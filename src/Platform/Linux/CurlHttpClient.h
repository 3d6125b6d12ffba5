#pragma once

#include "Platform/HttpClient.h"

namespace tekstush {

// HTTP over libcurl: no cookies, cache or credentials kept, certificates verified, only http and https,
// redirects followed within those unless
// the request says otherwise.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    Result<int> stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) override;
};

}  // namespace tekstush
