#pragma once

#include "Platform/HttpClient.h"

#include <string>

namespace tekstush {

// HTTP over libcurl: no cookies, cache or credentials kept, certificates verified, only http and https,
// redirects followed within those unless the request says otherwise; a request made over https is never
// redirected to http.
class CurlHttpClient final : public HttpClient {
public:
    // `certificateAuthorities`: a PEM file trusted in place of the system's (tests); empty: the system's.
    explicit CurlHttpClient(std::string certificateAuthorities = {});
    Result<int> stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) override;

private:
    std::string certificateAuthorities_;
};

}  // namespace tekstush
