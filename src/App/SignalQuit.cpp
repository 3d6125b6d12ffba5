/*
 * Turns a termination signal into an ordinary Qt quit. The handler writes one byte into a socket
 * pair, and a notifier on the other end wakes the event loop, where logging and quitting are
 * allowed. The pair must exist before the handlers are installed.
 */
#include "App/SignalQuit.h"

#include "Core/Foundation/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace tekstush {
namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void quitOnTerminationSignals(QObject* parent) {
    // On failure no handler is installed, so the signals keep their earlier action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        Log::app.error("Could not create the signal pipe");
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte;
        // Drains the byte; left unread, it would keep the notifier firing.
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        Log::app.info("Termination signal received, quitting");
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal sends SIGHUP: an end like the others, with everything saved.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace tekstush
