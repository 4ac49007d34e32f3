# Ends what an end-to-end case started: every process left in the case's session (asked to end,
# then killed), the sockets of its virtual X servers that were killed before removing them, and its
# work folder.
# Usage: perl end_session.pl SESSION WORK            now, from the case itself
#        perl end_session.pl --after PID SESSION WORK  once PID has ended, however it ended: run
#                                                      detached, so that a case killed outright
#                                                      (a test timeout) still leaves nothing behind
use strict;
use warnings;
use POSIX ();
use Socket qw(AF_UNIX SOCK_STREAM pack_sockaddr_un);

# The fields of /proc/PID/stat after the command's name, from the state on; empty when gone.
sub stat_of {
    open(my $f, "<", "/proc/$_[0]/stat") or return ();
    my $s = <$f> // "";
    close $f;
    $s =~ s/^.*\) // or return ();
    return split(/ /, $s);
}

# Clock ticks since the machine started, the unit of a process's start time.
sub ticks_now {
    open(my $f, "<", "/proc/uptime") or return 0;
    my ($up) = split(/ /, <$f> // "0");
    close $f;
    return int($up * POSIX::sysconf(POSIX::_SC_CLK_TCK())) + 1;
}

my $after = $ARGV[0] eq "--after" ? (shift(@ARGV), shift(@ARGV))[1] : undef;
my ($session, $work) = @ARGV;
my $latest = 9**18;  # processes started later belong to someone else
if (defined $after) {
    my $started = (stat_of($after))[19] // "";  # its start time: a reused number is not it
    while (1) {
        my @s = stat_of($after);
        last if !@s || $s[0] eq "Z" || $s[19] ne $started;
        select(undef, undef, undef, 0.5);
    }
    # Once the case has gone, its number may be taken again, even as a new session's.
    $latest = ticks_now();
}

# The live members of the session other than this process and the one that started it.
sub members {
    my @pids;
    opendir(my $d, "/proc") or return ();
    for my $pid (grep { /^\d+$/ } readdir $d) {
        next if $pid == $$ || $pid == getppid() || $pid == $session;
        my @s = stat_of($pid);
        push @pids, $pid if @s && $s[3] == $session && $s[0] ne "Z" && $s[19] <= $latest;
    }
    return @pids;
}

for my $signal ("TERM", "KILL") {
    my @left = members() or last;
    kill $signal, @left;
    for (1 .. 30) {  # up to 3 s for them to go
        last unless members();
        select(undef, undef, undef, 0.1);
    }
}

# A server killed outright leaves its socket behind; one that nobody listens on any more goes.
sub listened_on {
    socket(my $s, AF_UNIX, SOCK_STREAM, 0) or return 1;
    my $ok = connect($s, pack_sockaddr_un($_[0]));
    close $s;
    return $ok || !$!{ECONNREFUSED};  # only a refused connection tells that nobody is there
}
if (open(my $f, "<", "$work/displays")) {
    while (my $n = <$f>) {
        chomp $n;
        my $socket = "/tmp/.X11-unix/X$n";
        unlink $socket if $n =~ /^\d+$/ && -S $socket && !listened_on($socket);
    }
    close $f;
}
system("rm", "-rf", "--", $work) if length($work) && -d $work;
