// What Tarvik adds to Qt for HTTP: the strict URL parser, addresses as shown, and the curl
// client.
#include "certificates/ServerCertificate.h"
#include "certificates/TrustStore.h"
#include "checks/BodySearch.h"
#include "checks/CheckOptions.h"
#include "checks/CheckOptionsJson.h"
#include "checks/CheckVerdict.h"
#include "http/CheckRequest.h"
#include "http/DisplayAddress.h"
#include "http/HttpClient.h"
#include "http/HttpPhases.h"
#include "http/TransferThread.h"
#include "http/UrlParser.h"
#include "support/ProcessLimits.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "support/TestTlsServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <map>

namespace {
HttpResult fetchFrom(HttpClient &client, const QString &url,
                     const HttpRequestOptions &options = {}) {
    std::optional<HttpResult> result;
    client.get(url.toUtf8(), options, [&](const HttpResult &r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10000)) << url.toStdString();
    return result.value_or(HttpResult{});
}

TEST(UrlParserTest, ReportsTheSchemeAsWrittenOrNone) {
    const QList<std::pair<const char *, const char *>> schemes = {
        {"https://example.com/a?b#c", "https"},
        {"ftp://example.com", "ftp"},
        {"localhost:8080", "localhost"},
        {"HTTP://x", "HTTP"},
        {"a+b.c-d:rest", "a+b.c-d"},
        {"mailto:someone@example.com?Subject=Hi", "mailto"}};
    for (const auto &[text, scheme] : schemes) {
        const auto url = UrlParser::parse(QString::fromLatin1(text));
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->scheme, std::optional<QString>(QString::fromLatin1(scheme))) << text;
    }
    for (const char *text : {"example.com", "www.example.com/status", "//host:80/p", "/abs",
                             "a/b:c", "?q", "#f", "%41bc"}) {
        const auto url = UrlParser::parse(QString::fromLatin1(text));
        ASSERT_TRUE(url) << text;
        EXPECT_FALSE(url->scheme) << text;
    }
}

// Spaces, non-ASCII text and broken escapes are refused by the url fuzz target's properties on its
// seeds; the refusals here are the ones no property states.
TEST(UrlParserTest, AcceptsOnlyUriReferencesWithValidAuthorities) {
    for (const QString &text :
         {QString(), QStringLiteral("1abc:foo"), QStringLiteral("http://a:b/"),
          QStringLiteral("http://a/b#c#d"), QStringLiteral("a\"b"), QStringLiteral("a{b}"),
          QStringLiteral("http://a\\b"),
          // Hosts in brackets must be IPv6 addresses.
          QStringLiteral("http://[:]/"), QStringLiteral("http://[1:2:3:4:5:6:7:8:9]/"),
          QStringLiteral("http://[1::2::3]/"), QStringLiteral("http://[::1.2.3]/"),
          QStringLiteral("http://[12345::]/"), QStringLiteral("http://[.:]/")})
        EXPECT_FALSE(UrlParser::parse(text)) << text.toStdString();
    for (const char *text :
         {"http://[::]/", "http://[2001:db8::8a2e:370:7334]:8080/", "http://[::ffff:192.0.2.1]/",
          "http://[1:2:3:4:5:6:7:8]/", "http://user:pw@host:8080/p", "http://[::1]:80/",
          "http://[v1.x]/", "http://127.0.0.1/", "http://host:/", "http:", "http:rootless"})
        EXPECT_TRUE(UrlParser::parse(QString::fromLatin1(text))) << text;
    EXPECT_EQ(UrlParser::parse(QStringLiteral("http://u@h:1/p?q#f"))->authority,
              QStringLiteral("u@h:1"));
    // Which addresses are not web addresses is the engine's results table's; a scheme is one
    // however it is written.
    EXPECT_TRUE(UrlParser::isWebAddress(QStringLiteral("HTTPS://a")));
}

class HttpClientTest : public ::testing::Test {
protected:
    HttpResult fetch(const QString &path, const HttpRequestOptions &options = {}) {
        return fetchFrom(client, server.url(path), options);
    }

    TestHttpServer server;
    HttpClient client;
};

TEST_F(HttpClientTest, FailuresAreSortedIntoShortReasons) {
    client.setDeadline(std::chrono::milliseconds(1000));
    // Every request carries a secret header; no failure may repeat it.
    const QByteArray secret = "s3cret-token";
    const QByteArray unresolvable = unresolvableAddress('t').toLatin1();
    struct Case {
        const char *where; // a path on the test server, or a whole address
        const char *reason;
        std::function<void(HttpRequestOptions &)> set = [](HttpRequestOptions &) {};
    };
    const QList<Case> cases = {
        {"/status/503", "HTTP 503"},
        {"/hang", "timed out after 1 s"},
        {"/trickle", "timed out after 1 s"}, // an answer that never ends ends at the deadline
        // A request's own deadline beats the client's.
        {"/hang/own", "timed out after 2 s",
         [](HttpRequestOptions &o) { o.deadline = std::chrono::milliseconds(2000); }},
        {"http://127.0.0.1:1/", "connection refused"},
        {unresolvable.constData(), "name not resolved"},
        {"/redirect/11", "too many redirects"},
        {"/to/ftp", "not an http or https address"},
        {"/big-header/300000", "response header too large"}, // libcurl calls this "out of memory"
        // A line break would smuggle a header of the value's choosing into the request.
        {"/ok", "a request header cannot be sent as it is",
         [&](HttpRequestOptions &o) { o.headers.emplace_back("X-Bad", secret + "\r\nX-Own: 1"); }},
        // libcurl would read anything else as the name of a file holding the key.
        {"/ok", "the pinned key is not a sha256// digest",
         [](HttpRequestOptions &o) { o.pinnedPublicKey = "/etc/ssl/certs/ca-certificates.crt"; }},
    };
    std::map<int, HttpResult> results;
    for (int i = 0; i < cases.size(); ++i) {
        HttpRequestOptions options;
        options.headers.emplace_back("X-Token", secret);
        cases[i].set(options);
        const QString where = QString::fromLatin1(cases[i].where);
        client.get((where.startsWith(u'/') ? server.url(where) : where).toUtf8(), options,
                   [&results, i](const HttpResult &r) { results[i] = r; });
    }
    ASSERT_TRUE(waitUntil([&] { return results.size() == size_t(cases.size()); }, 8000));
    for (int i = 0; i < cases.size(); ++i) {
        const HttpResult &r = results[i];
        SCOPED_TRACE(cases[i].where);
        EXPECT_EQ(failureReason(r).toStdString(), cases[i].reason);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(r.error.contains(QString::fromLatin1(secret))) << r.error.toStdString();
    }
    EXPECT_EQ(server.requests(QStringLiteral("/ok")), 0) << "refused requests are never sent";
    EXPECT_EQ(server.requests(QStringLiteral("/redirect/1")), 1) << "ten redirects followed";
    const HttpResult &answered = results[0];
    const HttpResult &refused = results[4];
    // Which failures are the network's is the engine's offline test's.
    EXPECT_FALSE(refused.status);
    EXPECT_FALSE(refused.phases) << "without an answer there are no phases";
    EXPECT_TRUE(answered.phases) << "a failing status still got an answer worth timing";
}

// A host's options at the HTTP level, each on its up and its down side: the request made from
// them, the answer read from its result, and the verdict on that answer. A timeout's and a missing
// text's plain verdicts on real answers are the engine's results table's.
TEST_F(HttpClientTest, EachCheckOptionHasItsUpAndDownSide) {
    const qsizetype mebibyte = BodySearch::defaultLimit;
    server.serve(QStringLiteral("page"), "<html>status: UP, all fine</html>");
    // The text straddles the two writes, so it arrives split across chunks.
    server.serve(QStringLiteral("split"),
                 QByteArray(1000, '.') + "status: UP" + QByteArray(1000, '.'));
    // Past the first MiB; served without an end, so only stopping at the limit ends the check.
    server.serve(QStringLiteral("long"),
                 QByteArray(mebibyte + 100, '.') + "needle" + QByteArray(mebibyte, '.'));
    // Ends exactly at the limit.
    server.serve(QStringLiteral("edge"), QByteArray(mebibyte - 6, '.') + "needle");
    // Served without an end too: only stopping once found ends the check.
    server.serve(QStringLiteral("early"), "status: UP" + QByteArray(100, '.'));
    // Each row: what, a path, the host's "check" object and the verdict's reason, empty when up.
    const std::vector<std::array<const char *, 4>> rows = {
        {"a redirect followed", "/redirect/2", "{}", ""},
        {"a redirect judged", "/redirect/2", R"({"followRedirects":false})",
         "HTTP 302 (expected 200-299)"},
        {"within the timeout", "/delay/200", R"({"timeoutSeconds":1})", ""},
        {"text found across chunks", "/halves/split", R"({"bodyContains":"status: UP"})", ""},
        {"text found once decoded", "/deflate/page", R"({"bodyContains":"status: UP"})", ""},
        {"text ending at the limit", "/body/edge", R"({"bodyContains":"needle"})", ""},
        {"text past the limit", "/open/long", R"({"bodyContains":"needle"})",
         R"(body lacks "needle" in its first 1 MiB)"},
        {"reading stops once found", "/open/early", R"({"bodyContains":"status: UP"})", ""},
        {"unwanted text absent", "/body/page", R"({"bodyLacks":"maintenance"})", ""},
        {"unwanted text present", "/body/page", R"({"bodyLacks":"all fine"})",
         R"(body contains "all fine")"},
        // The unwanted text could still come: reading goes on to the deadline.
        {"unwanted text awaited", "/open/early",
         R"({"bodyLacks":"maintenance","timeoutSeconds":1})", "timed out after 1 s"},
    };
    std::map<int, HttpResult> results;
    std::vector<CheckOptions> options;
    for (int i = 0; i < int(rows.size()); ++i) {
        std::optional<CheckOptions> check =
            CheckOptionsJson::read(QJsonDocument::fromJson(rows[i][2]).object());
        ASSERT_TRUE(check) << rows[i][0];
        options.push_back(*check);
        client.get(server.url(QString::fromLatin1(rows[i][1])).toUtf8(),
                   CheckRequest::options(*check),
                   [&results, i](const HttpResult &r) { results[i] = r; });
    }
    ASSERT_TRUE(waitUntil([&] { return results.size() == rows.size(); }, 10000));
    for (int i = 0; i < int(rows.size()); ++i) {
        SCOPED_TRACE(rows[i][0]);
        const HttpResult &r = results[i];
        const CheckVerdict verdict = CheckVerdict::judge(options[i], CheckRequest::answer(r));
        EXPECT_EQ(verdict.reason.toStdString(), rows[i][3]) << r.error.toStdString();
        EXPECT_EQ(verdict.up, *rows[i][3] == 0);
        // Only the body past the limit is cut; one that ends at it was read whole.
        EXPECT_EQ(r.bodyCut, verdict.reason.endsWith(u"1 MiB"));
    }
    EXPECT_EQ(server.requests(QStringLiteral("/redirect/1")), 1) << "followed once of two";
}

TEST_F(HttpClientTest, EveryRequestIsAFreshOneNamingTheProgramWithTheHostsMethodAndHeaders) {
    CheckOptions check;
    check.method = CheckOptions::Method::Head;
    const HttpResult head = fetch(QStringLiteral("/ok"), CheckRequest::options(check));
    EXPECT_TRUE(head.ok) << head.error.toStdString();
    EXPECT_EQ(server.lastMethod(), QByteArray("HEAD"));
    EXPECT_TRUE(fetch(QStringLiteral("/ok")).ok);
    EXPECT_EQ(server.lastMethod(), QByteArray("GET"));
    QList<QByteArray> names = server.lastHeaderNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QList<QByteArray>{"accept", "accept-encoding", "host", "user-agent"}));
    // Many sites answer 403 to a request without a User-Agent.
    EXPECT_EQ(server.lastHeader("user-agent"), QByteArray("Tarvik/" TARVIK_VERSION));
    EXPECT_EQ(server.lastHeader("accept"), QByteArray("*/*"));
    EXPECT_TRUE(server.lastHeader("accept-encoding").contains("gzip"));

    check = CheckOptions();
    check.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret")},
                     {QStringLiteral("X-Empty"), QString()},
                     {QStringLiteral("Accept"), QStringLiteral("application/json")},
                     {QStringLiteral("X-Name"), QStringLiteral("Zoë")}};
    const HttpResult sent = fetch(QStringLiteral("/ok"), CheckRequest::options(check));
    EXPECT_TRUE(sent.ok) << sent.error.toStdString();
    EXPECT_EQ(server.lastHeader("authorization"), QByteArray("Bearer s3cret"));
    EXPECT_TRUE(server.lastHeaderNames().contains("x-empty")) << "an empty value is still sent";
    EXPECT_EQ(server.lastHeader("x-empty"), QByteArray());
    EXPECT_EQ(server.lastHeader("x-name"), QStringLiteral("Zoë").toUtf8());
    // The host's Accept replaces the client's own.
    EXPECT_EQ(server.lastHeaderNames().count("accept"), 1);
    EXPECT_EQ(server.lastHeader("accept"), QByteArray("application/json"));
    EXPECT_EQ(server.lastHeader("user-agent"), QByteArray("Tarvik/" TARVIK_VERSION));
    EXPECT_EQ(server.connections(), 3) << "no connection is reused between requests";
}

// Each row: a path, whether its body is kept (up to 1000 bytes), and the outcome.
TEST_F(HttpClientTest, BodiesAreKeptOnlyWhenAskedForAndBounded) {
    server.serve(QStringLiteral("doc"), "{\"hello\": 1}");
    server.serve(QStringLiteral("fits"), QByteArray(1000, 'a'));
    server.serve(QStringLiteral("over"), QByteArray(1001, 'b'));
    const char *const tooLarge = "the response is larger than 1000 bytes";
    HttpRequestOptions keeping;
    keeping.keepBody = true;
    keeping.maxBodyBytes = 1000;
    const struct {
        const char *path;
        bool keep, ok;
        QByteArray body;
        const char *error = nullptr;
    } rows[] = {
        {"/body/doc", false, true, {}},
        {"/body/doc", true, true, "{\"hello\": 1}"},
        {"/status/404", true, false, {}}, // an error page is not the document asked for
        // Bounded whether or not the server declares the length.
        {"/body/fits", true, true, QByteArray(1000, 'a')},
        {"/unsized/fits", true, true, QByteArray(1000, 'a')},
        {"/body/over", true, false, {}, tooLarge},
        {"/unsized/over", true, false, {}, tooLarge},
        // The answer claims gzip but is not: decoding a body thrown away would fail a healthy host.
        {"/gzip-garbage", false, true, {}},
        {"/gzip-garbage", true, false, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.path) + (row.keep ? " kept" : ""));
        const HttpResult r =
            fetch(QString::fromLatin1(row.path), row.keep ? keeping : HttpRequestOptions{});
        EXPECT_EQ(r.ok, row.ok) << r.error.toStdString();
        EXPECT_EQ(r.error.isEmpty(), row.ok);
        EXPECT_EQ(r.body, row.body);
        if (row.error) {
            EXPECT_EQ(r.error, QString::fromLatin1(row.error));
        }
        // The updater keeps its body through the same client, so it is named the same way.
        EXPECT_EQ(server.lastHeader("user-agent"), QByteArray("Tarvik/" TARVIK_VERSION));
    }

    HttpRequestOptions httpsOnly;
    httpsOnly.httpsOnly = true;
    const int connections = server.connections();
    const HttpResult refused = fetch(QStringLiteral("/ok"), httpsOnly);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(server.connections(), connections) << "an https-only request never speaks http";
}

TEST(DisplayAddressTest, OnlyThePasswordIsHidden) {
    const QList<std::pair<const char *, const char *>> cases = {
        {"http://user:secret@host/path", "http://user:***@host/path"},
        {"https://ops:p%40ss:w0rd@h.example:8443/?q=1#f", "https://ops:***@h.example:8443/?q=1#f"},
        {"http://u:a@b@host/", "http://u:***@host/"},
        {"HTTP://u:pw@host#frag", "HTTP://u:***@host#frag"},
        {"u:pw@example.com/x", "u:***@example.com/x"},
        {"//u:pw@example.com", "//u:***@example.com"},
        // Nothing else is touched: a user without a password, ports, '@' after the authority.
        {"http://user@host/", "http://user@host/"},
        {"http://u:@host/", "http://u:@host/"},
        {"http://host:8080/a:b@c", "http://host:8080/a:b@c"},
        {"http://[::1]:80/", "http://[::1]:80/"},
        {"http://h/?login=u:p@x", "http://h/?login=u:p@x"},
        {"example.com:80//u:p@x", "example.com:80//u:p@x"},
        {"", ""},
        {"@", "@"},
        // However many slashes libcurl takes after the scheme (one to three), it sends the user
        // info after them; with none it reads the whole text as a host, "http" as the user.
        {"http:/u:s3cret@host/a", "http:/u:***@host/a"},
        {"http:///u:s3cret@host/a", "http:///u:***@host/a"},
        {"http:////u:s3cret@host/a", "http:////u:***@host/a"},
        {"http:u:s3cret@host/a", "http:***@host/a"},
        {"http://u:s3cret\\@host/", "http://u:***@host/"},
    };
    for (const auto &[address, shown] : cases)
        EXPECT_EQ(displayAddress(QString::fromUtf8(address)), QString::fromUtf8(shown)) << address;
}

TEST(HttpClientDescriptorTest, RequestsBeyondTheDescriptorLimitWaitAndAreNotChargedForIt) {
    // The server answers from this process too, so each connection costs two descriptors here.
    ProcessLimit low(RLIMIT_NOFILE, 256);
    TestHttpServer server;
    HttpClient client;
    // More than two batches of handle additions, each request completing once.
    const int count = 300;
    static_assert(count > 2 * HttpClient::batchSize);
    std::vector<HttpResult> results(count);
    std::vector<int> completions(count, 0);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < count; ++i)
        client.get(server.url(QStringLiteral("/delay/200")).toUtf8(), [&, i](const HttpResult &r) {
            results[i] = r;
            ++completions[i];
        });
    EXPECT_EQ(client.inFlight(), count);
    ASSERT_TRUE(waitUntil([&] { return client.inFlight() == 0; }, 30000));
    const double elapsed = double(wall.elapsed()) / 1000.0;
    spin(50);
    EXPECT_EQ(std::count(completions.begin(), completions.end(), 1), count);
    double longest = 0;
    for (const HttpResult &r : results) {
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        longest = std::max(longest, r.seconds);
    }
    EXPECT_EQ(server.requests(QStringLiteral("/delay/200")), count);
    // Whoever waited in the queue is charged only for its own request.
    EXPECT_GE(longest, 0.2);
    EXPECT_LT(longest, elapsed / 2) << "longest " << longest << " s of " << elapsed << " s";
}

TEST(HttpClientDescriptorTest, WithoutDescriptorsForTheTransferLoopRequestsFailAndSaySo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers look at memory through descriptors of their own";
#endif
    // The loop is made while the lowest free descriptor is the limit, so it cannot open its own;
    // the client that shares it is made after.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    std::shared_ptr<TransferThread> loop;
    {
        ProcessLimit none(RLIMIT_NOFILE, rlim_t(lowest));
        loop = TransferThread::shared();
    }
    std::optional<HttpResult> result;
    HttpClient client;
    client.get("http://127.0.0.1:1/", [&](const HttpResult &r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 3000))
        << "a request that cannot run fails rather than waiting for ever";
    EXPECT_FALSE(result->ok);
    EXPECT_TRUE(result->error.contains(QStringLiteral("descriptors")))
        << result->error.toStdString();
}

TEST(HttpClientLifetimeTest, DestroyingTheClientDropsRequestsInFlight) {
    TestHttpServer server;
    int completions = 0;
    {
        HttpClient client;
        for (int i = 0; i < 80; ++i)
            client.get(server.url(QStringLiteral("/hang")).toUtf8(),
                       [&](const HttpResult &) { ++completions; });
        waitUntil([&] { return server.totalRequests() >= 60; }, 3000);
    }
    spin(100);
    EXPECT_EQ(completions, 0);
}

TEST(HttpPhasesTest, PhasesAreTheGapsBetweenLibcurlsMarks) {
    // Marks in microseconds: name looked up, connected, handshake done, request ready, first byte,
    // end. An https answer: lookup 1 ms, connect 2 ms, handshake 5 ms, a 0.5 ms gap before the
    // request goes out, 40 ms of server time, 3 ms of body.
    const HttpPhases https = HttpPhases::fromMarks({1000, 3000, 8000, 8500, 48500, 51500});
    EXPECT_DOUBLE_EQ(https.dns, 0.001);
    EXPECT_DOUBLE_EQ(https.connect, 0.002);
    EXPECT_DOUBLE_EQ(https.tls, 0.005);
    EXPECT_DOUBLE_EQ(https.processing, 0.040);
    EXPECT_DOUBLE_EQ(https.transfer, 0.003);

    // Plain http never sets APPCONNECT: no handshake, not "minus the connect time".
    const HttpPhases http = HttpPhases::fromMarks({100, 400, 0, 450, 900, 950});
    EXPECT_DOUBLE_EQ(http.tls, 0.0);
    EXPECT_DOUBLE_EQ(http.connect, 0.0003);
    EXPECT_DOUBLE_EQ(http.processing, 0.00045);

    // Marks out of order never make a negative phase.
    const HttpPhases odd = HttpPhases::fromMarks({500, 200, 0, 900, 0, 0});
    for (double phase : {odd.dns, odd.connect, odd.tls, odd.processing, odd.transfer})
        EXPECT_GE(phase, 0.0);
    EXPECT_DOUBLE_EQ(odd.connect, 0.0);
}

TEST_F(HttpClientTest, DurationIsTheWholeTransferAndTheServersDelayItsProcessingTime) {
    const HttpResult r = fetch(QStringLiteral("/delay/300"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GE(r.seconds, 0.3);
    EXPECT_LT(r.seconds, 2.0);
    ASSERT_TRUE(r.phases);
    const HttpPhases &p = *r.phases;
    EXPECT_GE(p.processing, 0.295);
    const double sum = p.dns + p.connect + p.tls + p.processing + p.transfer;
    EXPECT_LE(sum, r.seconds + 1e-6) << "the phases never add up to more than the total";
    // Only the moment between connect and sending the request is in no phase.
    EXPECT_GE(sum, r.seconds * 0.9);
}

// Against an in-process TLS server whose certificate was signed by an authority the test made.
class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
        ASSERT_TRUE(server.isListening());
    }

    HttpResult fetch(const HttpRequestOptions &options = {}) {
        return fetchFrom(client, server.url(QStringLiteral("/ok")), options);
    }

    TestCertificates certificates{10};
    TestTlsServer server{certificates};
    HttpClient client;
};

// A server whose certificate signed itself for another name, as a router's or a NAS's does, beside
// the fixture's, whose authority the test made: a pin trusts the first's key alone.
TEST_F(HttpsTest, TheKeyReadFromTheServerIsThePinThatTrustsItBesideTheAuthoritysTrust) {
    TestCertificates own{30, TestCertificates::SelfSigned{QStringLiteral("nas.home.invalid")}};
    ASSERT_TRUE(own.ok()) << own.error.toStdString();
    TestTlsServer ownServer{own};
    const auto read = [&](const QString &url) {
        std::optional<HttpClient::CertificateReading> reading;
        client.readCertificate(url.toUtf8(),
                               [&](const HttpClient::CertificateReading &r) { reading = r; });
        EXPECT_TRUE(waitUntil([&] { return reading.has_value(); }, 10000));
        return reading.value_or(HttpClient::CertificateReading{});
    };
    const HttpClient::CertificateReading reading = read(ownServer.url(QStringLiteral("/")));
    ASSERT_TRUE(reading.certificate) << reading.error.toStdString();
    EXPECT_TRUE(reading.error.isEmpty());
    const ServerCertificate &certificate = *reading.certificate;
    const QSslCertificate file = QSslCertificate::fromPath(own.certificateFile()).value(0);
    EXPECT_EQ(certificate.notBefore, file.effectiveDate().toUTC());
    EXPECT_EQ(certificate.notAfter, file.expiryDate().toUTC());
    EXPECT_EQ(certificate.sha256Fingerprint,
              file.digest(QCryptographicHash::Sha256).toHex(':').toUpper());

    CheckOptions pinned;
    pinned.trustedCertificate = QString::fromLatin1(certificate.publicKeyPin);
    ASSERT_FALSE(pinned.problem()) << pinned.problem()->toString().toStdString();
    // Both the authority check and the name check would refuse this server: passing with the pin
    // shows both are off for it.
    const HttpResult up =
        fetchFrom(client, ownServer.url(QStringLiteral("/ok")), CheckRequest::options(pinned));
    EXPECT_TRUE(up.ok) << up.error.toStdString();
    ASSERT_TRUE(up.certificateExpiry) << "a pinned host is still warned of its expiry";
    EXPECT_EQ(*up.certificateExpiry, certificate.notAfter);
    const HttpResult changed = fetch(CheckRequest::options(pinned));
    EXPECT_EQ(changed.failure, HttpFailure::CertificateKeyChanged) << changed.error.toStdString();
    EXPECT_EQ(CheckVerdict::judge(pinned, CheckRequest::answer(changed)).reason,
              QStringLiteral("certificate key changed"));

    // The usual server trusted through its authority reports its own expiry, not the
    // authority's year; without the authority it fails, with no expiry to warn of.
    HttpRequestOptions trusting;
    trusting.caFile = certificates.caFile().toLocal8Bit();
    const HttpResult trusted = fetch(trusting);
    ASSERT_TRUE(trusted.ok) << trusted.error.toStdString();
    EXPECT_EQ(
        trusted.certificateExpiry,
        QSslCertificate::fromPath(certificates.certificateFile()).value(0).expiryDate().toUTC());
    ASSERT_TRUE(trusted.phases);
    EXPECT_GT(trusted.phases->tls, 0.0) << "the handshake is a phase of its own";
    const HttpResult untrusted = fetch();
    EXPECT_FALSE(untrusted.status);
    EXPECT_FALSE(untrusted.certificateExpiry);
    EXPECT_EQ(failureReason(untrusted), QStringLiteral("certificate not trusted"));

    const QList<std::pair<QString, QString>> unread = {
        {QStringLiteral("http://127.0.0.1:1/"),
         QStringLiteral("only an https address has a certificate")},
        {QStringLiteral("https://127.0.0.1:1/"), QStringLiteral("connection refused")},
    };
    for (const auto &[url, error] : unread) {
        const HttpClient::CertificateReading failed = read(url);
        EXPECT_FALSE(failed.certificate) << url.toStdString();
        EXPECT_EQ(failed.error, error) << url.toStdString();
    }
}

TEST_F(HttpsTest, AStoreThatIsOnlyAFolderStillVerifies) {
    // A folder of authorities named by their subject hashes, as `openssl rehash` makes them.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"),
                   QStringLiteral("-in"), certificates.caFile()});
    ASSERT_TRUE(openssl.waitForFinished(20000) && openssl.exitCode() == 0);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("hashed"));
    const QString hash = QString::fromLatin1(openssl.readAllStandardOutput().trimmed());
    ASSERT_TRUE(QDir().mkpath(folder) &&
                QFile::copy(certificates.caFile(), folder + u'/' + hash + QStringLiteral(".0")));
    client.setTrust(TrustStore::choose({{}, folder.toLocal8Bit()}));
    const HttpResult trusted = fetch();
    EXPECT_TRUE(trusted.ok) << trusted.error.toStdString();

    // The folder is what made it pass: without the authority in it the same server fails.
    QFile::remove(QDir(folder).entryInfoList(QDir::Files).value(0).filePath());
    EXPECT_FALSE(fetch().ok);
}

TEST_F(HttpsTest, TheBundleIsReadOnceForEveryCheckOfEveryClient) {
    // A bundle like the system's: the test's authority and the system's, beside the default
    // folder libcurl was built with.
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("bundle.pem"));
    QFile out(bundle);
    QFile authority(certificates.caFile());
    QFile system(QString::fromLocal8Bit(TrustStore::system().caFile));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && authority.open(QIODevice::ReadOnly) &&
                system.open(QIODevice::ReadOnly));
    out.write(authority.readAll() + system.readAll());
    out.close();
    const TrustStore trust =
        TrustStore::choose({bundle.toLocal8Bit(), TrustStore::libcurlDefaults().caPath});
    ASSERT_TRUE(trust.isCached());

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: the kernel folds an event into an identical one still unread, so
    // opens alone would count as one however many there were.
    ASSERT_GE(inotify_add_watch(watch, bundle.toLocal8Bit().constData(), IN_OPEN | IN_CLOSE), 0);
    // Two clients, as the engine and the updater are: one process, one reading.
    HttpClient other;
    client.setTrust(trust);
    other.setTrust(trust);
    const int checks = 8;
    int ok = 0;
    int done = 0;
    for (int i = 0; i < checks; ++i)
        (i % 2 ? other : client)
            .get(server.url(QStringLiteral("/ok")).toUtf8(), [&](const HttpResult &r) {
                ok += r.ok;
                ++done;
            });
    ASSERT_TRUE(waitUntil([&] { return done == checks; }, 20000));
    EXPECT_EQ(ok, checks);

    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
        for (char *at = buffer; at < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            opens += (event->mask & IN_OPEN) != 0;
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_EQ(opens, 1) << "the bundle was read " << opens << " times for " << checks << " checks";
}
} // namespace
