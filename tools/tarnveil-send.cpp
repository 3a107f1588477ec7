#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "settings/FileWriter.h"
#include "tools/FanOut.h"
#include "tools/NeighbourTable.h"
#include "tools/PortScan.h"
#include "tools/ScanOutput.h"
#include "tools/SendOutput.h"
#include "tools/SendRequest.h"
#include "tools/WakeOutput.h"
#include "tools/WakeUp.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

namespace {

int wake(const SendRequest& request) {
    WakeOutput output(request, stdout);
    WakeUp wakeUp(WakeOutput::targetsOf(request), request.wakeOptions,
                  [&output](const WakeUp::Outcome& outcome) { output.report(outcome); });
    QObject::connect(&wakeUp, &WakeUp::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    wakeUp.start();
    QCoreApplication::exec();
    return output.finish();
}

int scan(const SendRequest& request) {
    PortScan portScan(request.scanRange.addresses(), request.scanPort, request.parallel,
                      std::chrono::seconds(request.scanAttemptSeconds));
    QObject::connect(&portScan, &PortScan::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    portScan.start();
    QCoreApplication::exec();
    // Read after the scan, whose attempts have just filled it for the addresses of the local network. Tests give a
    // table of their own, since loopback addresses have no entries.
    const QString table = qEnvironmentVariable("TARNVEIL_NEIGHBOUR_TABLE", QStringLiteral("/proc/net/arp"));
    return ScanOutput(request, stdout, stderr).finish(portScan.found(), NeighbourTable::read(table), FileWriter());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnveil-send"));

    SendRequest request;
    try {
        request = SendRequest::parse(QCoreApplication::arguments(), FormatSettings::fromSystem());
    } catch (const Exception& error) {
        std::fprintf(stderr, "tarnveil-send: %s (see tarnveil-send --help)\n", qUtf8Printable(error.message()));
        return 2;
    }
    if (request.showHelp) {
        std::fputs(qUtf8Printable(request.helpText), stdout);
        return 0;
    }

    if (request.mode == SendRequest::Mode::Wake)
        return wake(request);
    if (request.mode == SendRequest::Mode::Scan)
        return scan(request);

    SendOutput output(request, stdout, stderr);
    FanOut fanOut(request, [&output](const FanOut::Outcome& outcome) { output.report(outcome); });
    bool finished = false;
    fanOut.start([&finished] {
        finished = true;
        QCoreApplication::exit(0);
    });
    if (!finished)
        QCoreApplication::exec();
    return output.finish(fanOut.outcomes());
}
