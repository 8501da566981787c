# Draws the benchmark report's chart: for every case and build, CountFields
# as a multiple of the plain loop, and the worst of the module's rows on that
# case (the floor), on a log scale with the line of 1.0x drawn in.
# usage: gnuplot -c bench/bench_chart.gp COUNT.dat FLOOR.dat OUT.png "TITLE"
set terminal pngcairo size 2000,1200 font "DejaVu Sans,10"
set output ARG3
set datafile separator "\t"
set datafile missing "-"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
set yrange [0.03:*]
set grid ytics
set ylabel "multiple of the plain loop (log scale)"
set key outside right top vertical
set xtics rotate by -35 left noenhanced font ",8"
set arrow from graph 0, first 1 to graph 1, first 1 nohead lw 2 lc rgb "red" front
set multiplot layout 2,1 title ARG4 noenhanced
set title "CountFields on each case"
plot for [i=2:*] ARG1 using i:xtic(1) title columnheader(i) noenhanced
set title "The worst of the module's rows on each case (at least 1.0x is the floor)"
plot for [i=2:*] ARG2 using i:xtic(1) title columnheader(i) noenhanced
unset multiplot
