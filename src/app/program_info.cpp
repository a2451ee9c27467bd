/*
 * Builds the German help text that RunProgram prints for "--help" before the toolkit starts, so it
 * works without a display.
 */
#include "app/program_info.h"

namespace quarnel {

std::string UsageText() {
    // Keep this text in step with the code. ParseCommandLine upper-cases each argument, which is
    // why lower-case switches work, and it skips every argument it does not know. The exit
    // statuses 0, 1 and 3 are the ones the check mode returns.
    return "Aufruf: quarnel [-A] [-M] [-V]\n"
           "       quarnel --check N [--timeout SEKUNDEN] [--format FORMAT]\n"
           "Überwacht Datenbanktabellen über eine ODBC-Datenquelle.\n"
           "\n"
           "  -A         aktiviert nach dem Start den Automatikmodus\n"
           "  -M         minimiert das Fenster nach dem Start (als Traysymbol)\n"
           "  -V         zeigt auch versteckte Datensätze an\n"
           "  --user-data\n"
           "             arbeitet im eigenen Ordner $XDG_DATA_HOME/quarnel (sonst\n"
           "             ~/.local/share/quarnel) statt im aktuellen Verzeichnis\n"
           "  --check N  führt die gespeicherte Abfrage N (1 bis 10) ohne Fenster als\n"
           "             Überwachungs-Check aus: gibt die angezeigten Datensätze aus und\n"
           "             endet mit 0 (keine), 1 (Datensätze angezeigt) oder 3 (Fehler,\n"
           "             oder Zeilenlimit erreicht ohne angezeigte Datensätze)\n"
           "  --timeout SEKUNDEN\n"
           "             bricht den Check nach so vielen Sekunden ab (Vorgabe 60)\n"
           "  --format FORMAT\n"
           "             plain (Vorgabe) oder openmetrics: gibt den Check als OpenMetrics-\n"
           "             Text für den Textfile-Collector des Prometheus Node Exporters aus\n"
           "  --help     zeigt diese Hilfe und beendet das Programm\n"
           "  --version  zeigt die Version und beendet das Programm\n"
           "\n"
           "Die Schalter gelten auch klein geschrieben (-a, -m, -v); andere Argumente\n"
           "werden ignoriert. Die Einstellungen (Quarnel.ini) liegen im aktuellen\n"
           "Verzeichnis, beim Start aus dem Anwendungsmenü im eigenen Ordner.\n";
}

}  // namespace quarnel
