# Time per call against n, log-log; data from bench/report.py.
set terminal pngcairo size 900,600 font ",11"
set output outfile
set logscale xy
set xlabel "n (elements)"
set ylabel "seconds per call"
set key top left
set grid
set format y "10^{%L}"
set format x "%.0f"
set datafile missing "-"
set title "integral: literal evaluation against the library's paths"
plot datafile using 1:2 with linespoints lw 2 title "literal (n^3)", \
     datafile using 1:3 with linespoints lw 2 title "avx2", \
     datafile using 1:4 with linespoints lw 2 title "sse2 (baseline)", \
     datafile using 1:5 with linespoints lw 2 title "portable", \
     datafile using 1:6 with linespoints lw 2 dt 2 title "floor: one compare-and-add pass (avx2)"
