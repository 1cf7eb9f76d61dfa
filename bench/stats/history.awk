# Writes a history of GAMES games (awk -v games=N -f history.awk): drill games
# of ten lines over the four practice files and the three levels, about a
# dozen a day from 2025-01-01, with the speeds growing and the wrong keys
# thinning out as the player learns, and a key entry for every letter, the
# space bar and Enter. The lines are as driftkey keeps them.
BEGIN {
  srand(7)
  split("31 28 31 30 31 30 31 31 30 31 30 31", month_days, " ")
  split("DRIFTKEY.DAT LESSON1.DAT LESSON2.DAT HOME.DAT", files, " ")
  letters = "abcdefghijklmnopqrstuvwxyz"
  text = "53d8b7ceed7900b95d908abc01e16ce919259f594ad967c12dec0ee38eeb8ac1"
  for (g = 0; g < games; g++) {
    day = int(g / 12); y = 2025; m = 1; d = day
    while (d >= month_days[m]) { d -= month_days[m]; m++; if (m > 12) { m = 1; y++ } }
    when = sprintf("%04d-%02d-%02dT%02d:%02d:00+01:00", y, m, d + 1, 8 + (g % 12), (g * 7) % 60)
    skill = g / games
    level = 2 + g % 3
    line_s = ""; average = 0; best = 0; typed = 0
    for (l = 0; l < 10; l++) {
      burst = int(20 + 40 * skill + rand() * 10)
      errors = int(rand() * 4 * (1 - skill))
      average = int((average * l + burst) / (l + 1)); if (burst > best) best = burst
      typed += 30 - errors
      first = 10 + l * 6
      line_s = line_s (l ? "," : "") sprintf("{\"result\":\"typed\",\"pct\":%d,\"burst\":%d,\"average\":%d,\"best\":%d,\"correct\":%d,\"errors\":%d,\"measured\":{\"first_key_s\":%.6f,\"enter_s\":%.6f,\"gross_wpm\":%.1f,\"net_wpm\":%.1f}}", 100 - errors * 3, burst, average, best, 30 - errors, errors, first, first + 4.5, burst * 1.1, burst)
    }
    keys_s = ""; wrong_s = ""
    for (k = 0; k <= 27; k++) {
      key = k < 26 ? substr(letters, k + 1, 1) : (k == 26 ? " " : "\\r")
      presses = 5 + int(rand() * 20); wrong = int(rand() * 3 * (1 - skill))
      instead = wrong ? sprintf("\"%s\":%d", substr(letters, (k + 1) % 26 + 1, 1), wrong) : ""
      if (wrong) wrong_s = wrong_s (wrong_s == "" ? "" : ",") sprintf("\"%s\":%d", key, wrong)
      ms = 150 + rand() * 250 * (1.2 - skill)
      keys_s = keys_s (k ? "," : "") sprintf("\"%s\":{\"presses\":%d,\"wrong\":%d,\"instead\":{%s},\"timed\":%d,\"median_ms\":%.3f,\"mean_ms\":%.3f}", key, presses, wrong, instead, presses, ms, ms * 1.05)
    }
    file = files[1 + g % 4]
    printf "{\"format\":1,\"when\":\"%s\",\"version\":\"2.0\",\"where\":\"window\",\"kind\":\"drill\",\"file\":\"%s\",\"text\":\"%s\",\"level\":%d,\"mode\":\"VGA\",\"record\":\"records/%08d.rec\",\"start_s\":9.300179,\"end_s\":75.5,\"ended\":\"report\",\"lines\":[%s],\"best_burst\":%d,\"typed\":%d,\"wrong_keys\":{%s},\"keys\":{%s},\"files\":{\"%s\":\"%s\"}}\n", when, file, text, level, g, line_s, best, typed, wrong_s, keys_s, file, text
  }
}
