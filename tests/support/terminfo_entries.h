// Terminfo entries in source form for PrivateTerminfo: numeric capabilities that take text (%s,
// %l), ones that do arithmetic, a long delay, and types that cannot place the cursor.
#pragma once

namespace korva::testing {

inline constexpr char kTerminfoEntries[] = R"(korva-cup-l|cup takes the length of a string,
	cup=\E[%i%p1%d;%p2%lH, use=xterm-256color,
korva-cup-2l|cup takes the length of a string with a width,
	cup=\E[%i%p1%d;%p2%2lH, use=xterm-256color,
korva-cup-s|cup takes a string,
	cup=\E[%i%p1%s;%p2%dH, use=xterm-256color,
korva-cup-long|cup of 300 bytes and more,
	cup=\E[%i%p1%300d;%p2%dH, use=xterm-256color,
korva-setaf-s|setaf takes a string,
	setaf=\E[3%p1%sm, use=xterm-256color,
korva-setab-l|setab takes the length of a string,
	setab=\E[4%p1%lm, use=xterm-256color,
korva-ss-s|the cursor style takes a string,
	Ss=\E[%p1%s q, use=xterm-256color,
korva-constants|numbers from character constants and arithmetic,
	cup=\EY%p1%' '%+%c%p2%{32}%+%c, setaf=\E[3%p1%'%'%-%{37}%+%dm, use=xterm-256color,
korva-padded|a mandatory delay of 1000 seconds,
	cup=\E[%i%p1%d;%p2%dH$<1000000/>, use=vt100,
korva-hardcopy|a printing terminal,
	hc, use=vt100,
korva-no-cup|no cursor addressing,
	cup@, use=vt100,
korva-generic|a generic type,
	gn, use=vt100,
)";

}  // namespace korva::testing
