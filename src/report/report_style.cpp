/*
 * Holds the look of the HTML report as one string of CSS built into the program. The base rules
 * come first and suit a wide screen; two media blocks after them change parts of it for narrow
 * screens and for paper. That order matters, because between selectors of equal weight the later
 * rule wins: td.thumb is 176px wide, then auto on a narrow screen, then 118px in print. The main
 * colours are variables on :root, so one change there reaches the rules that use them.
 */
#include "report/report_style.hpp"

namespace sorvane::report {

// The extern in the header gives this const external linkage, so the include above must stay. CSS
// comments inside the raw string are part of its value. The rules depend on names in the page's
// markup: on a narrow screen the thead is hidden, and a cell shows its column's name from its
// data-label attribute. Printed file tables size columns 1 to 5 by position, so moving a column
// means moving its width too. On screen the thumbnail cell's 176px is the 160px picture plus 8px
// of padding on either side.
const std::string_view REPORT_STYLE = R"css(
:root { --ink: #1d2327; --soft: #5f6b73; --line: #d9dee2; --bad: #b3261e; --ok: #1e7b34;
        --panel: #f4f6f8; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 1200px; padding: 24px; color: var(--ink);
       font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
h1 { font-size: 1.6em; margin: 0 0 4px; }
h2 { font-size: 1.2em; margin: 28px 0 10px; border-bottom: 2px solid var(--line); padding-bottom: 4px; }
.folder { font-family: ui-monospace, Menlo, Consolas, monospace; overflow-wrap: anywhere; margin: 0 0 12px; }
dl.job { display: grid; grid-template-columns: max-content 1fr; gap: 2px 16px; margin: 0; }
dl.job dt { color: var(--soft); }
dl.job dd { margin: 0; }
.totals { display: flex; flex-wrap: wrap; gap: 12px; margin: 20px 0; }
.total { background: var(--panel); border-radius: 8px; padding: 10px 16px; min-width: 130px; }
.total b { display: block; font-size: 1.4em; }
.total span { color: var(--soft); }
.total.bad b { color: var(--bad); }
.categories { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
.categories svg { max-width: 100%; height: auto; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 6px 8px; border-bottom: 1px solid var(--line); }
th { color: var(--soft); font-weight: 600; }
td.num, th.num { text-align: right; white-space: nowrap; }
.categories table { width: auto; }
tr.failure td { background: #fdf0ef; }
tr.failure code { color: var(--bad); font-weight: 600; }
/* A name wraps only where it has to; a digest keeps to one line, a long one
   wraps between its groups (the page marks where). */
.name { overflow-wrap: break-word; font-weight: 600; }
code, .digest { font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 0.9em; }
.digest { white-space: nowrap; }
td.thumb { width: 176px; }
td.thumb img { width: 160px; height: auto; border-radius: 4px; display: block; background: #000; }
.facts span { display: inline-block; margin-right: 10px; white-space: nowrap; }
.facts .none { color: var(--soft); font-style: italic; }
.note { color: var(--soft); }
.none-failed { color: var(--ok); }
footer { margin-top: 32px; color: var(--soft); font-size: 0.85em; }
@media (max-width: 700px) {
  body { padding: 12px; font-size: 14px; }
  /* One file a block, each value after its column's name. */
  table.files thead, .failures thead { display: none; }
  table.files tr, tr.failure { display: grid; grid-template-columns: 1fr;
                               border-bottom: 1px solid var(--line); padding: 8px 0; }
  table.files td, tr.failure td { border: 0; padding: 2px 0; text-align: left; }
  td[data-label]::before { content: attr(data-label) ": "; color: var(--soft); font-weight: 400;
                           font-family: system-ui, sans-serif; font-size: 0.85em; }
  td.digest { font-size: 0.8em; }
  td.thumb { width: auto; }
}
@page { size: A4 portrait; margin: 12mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 9pt; }
  /* Columns sized for the width of A4: the thumbnail's as wide as the picture. */
  table.files { table-layout: fixed; }
  table.files th:nth-child(1) { width: 118px; }
  table.files th:nth-child(2) { width: 24%; }
  table.files th:nth-child(3) { width: 11%; }
  table.files th:nth-child(4) { width: 10%; }
  table.files th:nth-child(5) { width: 20%; }
  td.thumb { width: 118px; }
  .facts span { white-space: normal; }
  .total { border: 1px solid var(--line); background: none; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  h2 { break-after: avoid; }
  td.thumb img { width: 110px; }
  a { color: inherit; text-decoration: none; }
}
)css";

}  // namespace sorvane::report
