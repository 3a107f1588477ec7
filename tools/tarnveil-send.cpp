#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "tools/FanOut.h"
#include "tools/SendOutput.h"
#include "tools/SendRequest.h"

#include <QCoreApplication>

#include <cstdio>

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
