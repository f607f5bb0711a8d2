/*
 * Sends one HTTP request through Qt's network manager and turns the finished reply into a status,
 * a content type and UTF-8 text. sendHttpRequest builds the outgoing request, watches the size
 * while data arrives, waits, and hands the bytes to decodeReplyBody. Any HTTP status is a normal
 * result; exceptions are kept for requests that gave no usable reply.
 */
#include "services/http_request.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace zd {

namespace {

std::string httpLowerTrimmed(QString text) { return text.trimmed().toLower().toStdString(); }

} // namespace

std::string decodeReplyBody(const QByteArray& body, const std::string& contentType) {
    const QString type = QString::fromStdString(contentType);
    const auto parts = type.split(u';');
    const std::string mime = parts.isEmpty() ? std::string() : httpLowerTrimmed(parts.front());
    std::optional<QByteArray> charset;
    // Part 0 is the media type, so parameters start at 1. For `text/html; Charset="UTF-8"` the
    // name matches in any case, the quotes come off, and the charset is UTF-8; the first charset
    // found wins.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != u"charset")
            continue;
        QString value = parameter.mid(equals + 1).trimmed();
        // The length test keeps a single quote character, which both starts and ends the text,
        // from passing as a pair.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        charset = value.toLatin1();
        break;
    }
    // The bytes are already taken as UTF-8 here and go through unchanged, without being checked.
    if (!charset && mime == "application/json")
        return body.toStdString();
    if (charset) {
        QStringDecoder decoder(charset->constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(body);
            return text.toStdString();
        }
    }
    // Latin-1 gives every byte a character, so this fallback cannot fail: the byte E9 becomes "é",
    // two bytes in the UTF-8 result.
    return QString::fromLatin1(body).toStdString();
}

// The request is taken by value so that the coroutine owns it while suspended.
QCoro::Task<HttpResponse> sendHttpRequest(QNetworkAccessManager& network, HttpRequest request) {
    QNetworkRequest outgoing(QUrl(QString::fromStdString(request.url)));
    for (const auto& [name, value] : request.headers) {
        if (QString::fromStdString(name).compare(u"Content-Type", Qt::CaseInsensitive) == 0)
            outgoing.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(value));
        else
            outgoing.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray data = request.body ? QByteArray::fromStdString(request.body->dump()) : QByteArray();
    // Becomes null if the reply is destroyed during the wait, for example together with its
    // network manager; the check after the wait depends on that.
    QPointer<QNetworkReply> reply;
    if (request.method == "GET")
        reply = network.get(outgoing);
    else if (request.method == "POST")
        reply = network.post(outgoing, data);
    else if (request.method == "PUT")
        reply = network.put(outgoing, data);
    else if (request.method == "DELETE")
        reply = network.deleteResource(outgoing);
    else
        throw std::runtime_error("Unsupported request method: " + request.method);

    // Shared with the progress handler, so the flag stays valid for the handler even if the
    // coroutine's frame goes first.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [tooLarge, raw = reply.data()](qint64 received, qint64 total) {
                         // The limit is 1048576 bytes: exactly that many pass, one more aborts. An
                         // unknown total is reported as -1 and never trips the test, so the
                         // received count has to catch those replies.
                         if (received > kMaxReplyBytes || total > kMaxReplyBytes) {
                             *tooLarge = true;
                             raw->abort();
                         }
                     });
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        throw std::runtime_error("The request was cancelled");
    // Releases the reply on every way out, including the throws below. It uses deleteLater because
    // the coroutine may have been resumed from inside one of the reply's own signals.
    struct Later {
        QPointer<QNetworkReply> reply;
        ~Later() {
            if (reply)
                reply->deleteLater();
        }
    } later{reply};
    // Checked before the status, so that an aborted reply is reported as too large and not with
    // the transport's text for an abort. The second test catches an oversized body that no
    // progress signal reported.
    if (*tooLarge || reply->bytesAvailable() > kMaxReplyBytes)
        throw std::runtime_error("Reply too large");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived at all; a 404 has one and is returned like any other
    // reply.
    if (!status.isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    HttpResponse response;
    response.statusCode = status.toInt();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
    response.body = decodeReplyBody(reply->readAll(), response.contentType);
    co_return response;
}

} // namespace zd
