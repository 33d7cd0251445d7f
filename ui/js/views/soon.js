// Views that are not built yet: they show in the navigation, marked "soon", without a page.

export const SOON_VIEWS = [
  { id: 'flashcards', title: 'Flashcards', icon: 'flashcards' },
  { id: 'fitness', title: 'Fitness', icon: 'fitness' },
  { id: 'stats', title: 'Statistics', icon: 'stats' },
  { id: 'data', title: 'Data', icon: 'data' },
];
