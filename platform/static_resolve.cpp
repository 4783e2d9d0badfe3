// Host names for the static stub. The C library's resolver loads the name services as shared
// libraries at run time, which a static program cannot rely on (and it would bring much of the
// dynamic loader along). XCB asks it only for a display on another machine ("host:0"): numeric
// addresses and localhost are answered here, other names are not found.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    *result = nullptr;
    int family = hints ? hints->ai_family : AF_UNSPEC;
    int port = service ? std::atoi(service) : 0;
    auto* out = static_cast<addrinfo*>(std::calloc(1, sizeof(addrinfo) + sizeof(sockaddr_in6)));
    if (!out) return EAI_MEMORY;
    auto* storage = reinterpret_cast<char*>(out + 1);
    auto* v4 = reinterpret_cast<sockaddr_in*>(storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(storage);
    if (!node || !*node || std::strcmp(node, "localhost") == 0) node = "127.0.0.1";
    if (family != AF_INET6 && inet_pton(AF_INET, node, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        out->ai_family = AF_INET;
        out->ai_addrlen = sizeof(sockaddr_in);
    } else if (family != AF_INET && inet_pton(AF_INET6, node, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        out->ai_family = AF_INET6;
        out->ai_addrlen = sizeof(sockaddr_in6);
    } else {
        std::free(out);
        return EAI_NONAME;
    }
    out->ai_socktype = hints && hints->ai_socktype ? hints->ai_socktype : SOCK_STREAM;
    out->ai_protocol = hints ? hints->ai_protocol : 0;
    out->ai_addr = reinterpret_cast<sockaddr*>(storage);
    *result = out;
    return 0;
}

extern "C" void freeaddrinfo(struct addrinfo* list) {
    while (list) {
        addrinfo* next = list->ai_next;
        std::free(list);
        list = next;
    }
}
