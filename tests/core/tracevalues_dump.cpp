// Reads a sweep from standard input, one point a line
// "f re11 im11 re21 im21 re12 im12 re22 im22", and prints the trace values
// of each "param:format" argument as one line of numbers. Used by the
// scikit-rf cross-check.
#include "core/tracemath.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QList<SweepPoint> points;
    double v[9];
    while (
        std::scanf("%lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8])
        == 9) {
        SweepPoint p;
        p.frequency = v[0];
        p.s11 = {v[1], v[2]};
        p.s21 = {v[3], v[4]};
        p.s12 = {v[5], v[6]};
        p.s22 = {v[7], v[8]};
        points.append(p);
    }
    for (int i = 1; i < argc; ++i) {
        int param = 0;
        int format = 0;
        if (std::sscanf(argv[i], "%d:%d", &param, &format) != 2) {
            std::fprintf(stderr, "bad argument %s\n", argv[i]);
            return EXIT_FAILURE;
        }
        const QList<double> values = traceValuesForParam(points, param, format);
        for (qsizetype k = 0; k < values.size(); ++k)
            std::printf(k ? " %.17g" : "%.17g", values[k]);
        std::printf("\n");
    }
    return EXIT_SUCCESS;
}
