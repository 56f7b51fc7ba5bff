#pragma once

class DisplayObject;
class IFacade;

// Leaving the account, from the place choice or the fishing screen. What the
// session kept goes: the sign-in token, the records the screens passed on,
// the reservation mark, the held controls; the shared countdown stops; an open
// pop-up or alert closes. The sign-in screens' logo goes back where a first
// start shows it, and a new login screen follows (loading the dictionary and
// asking the service's hours again, as at the start). The calling screen is
// left inside the switch: it does nothing after toLoginForm().
//
// The service is not told: the client only forgets the token. A period that
// runs at the service goes on, and the rod's connection of it is closed with
// the fishing screen.
class SignOut
{
public:
    static void toLoginForm(IFacade* facade, DisplayObject* display);
    // The session's data, as toLoginForm() drops it before the switch.
    static void dropSession();
};
