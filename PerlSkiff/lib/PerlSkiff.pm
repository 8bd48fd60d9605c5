# Loads the PerlSkiff extension and sets its status constants. The flat subs live in package
# PerlSkiffc; objects are blessed into PerlSkiff, where each member is also a method:
#
#   my $skiff = PerlSkiff->new;
#   print $skiff->SkiffLoadStatus == $PerlSkiffc::PERLSKIFF_NOT_LOADED ? "absent\n" : "here\n";
#   $skiff->delete;
#
# An object lives until it is deleted; there is no DESTROY.
package PerlSkiff;

use strict;
use warnings;

our $VERSION = '1.00';

require XSLoader;
XSLoader::load('PerlSkiff');

# The constants are made in the package of the code that asks for them.
package PerlSkiffc;
PerlSkiffc::var_PerlSkiff_init();

package PerlSkiff;

sub new { return PerlSkiffc::new_PerlSkiff() }

sub delete { PerlSkiffc::delete_PerlSkiff(@_); return }

for my $member (
    qw(SkiffLoadStatus SkiffExpectedVersion SkiffActualVersion
    SubmitCommitLMActivity ModifyCommitLMActivity DeleteCommitLMActivity
    SubmitCommitLMProject ModifyCommitLMProject DeleteCommitLMProject
    StartWork RefreshLMActivityFromDPX RefreshLMProjectFromDPX GetContributors
    IsLMActViewFieldReadOnly IsLMActStreamFieldReadOnly IsLMActProjectFieldReadOnly)
  )
{
    no strict 'refs';
    *{"PerlSkiff::$member"} = \&{"PerlSkiffc::PerlSkiff_$member"};
}

1;
